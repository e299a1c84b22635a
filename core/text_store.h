#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace vellumtrim {

class TPrefaultThread;

// The bytes of all lines of a list, and of the other versions of it that share the store,
// kept in slabs of huge-page memory. A slab counts the lines (of every list sharing the store)
// that use it and is given back as soon as none does, so a pass that rewrites every
// line in order frees the old text while it writes the new one and needs little more
// memory than the text itself. Freed slabs are kept in a small pool and reused, which
// spares the cost of touching fresh memory, until a region of more than one slab is made,
// which cannot use them; so is the text of a version given up whole (TGivingUp).
//
// A region is a run of consecutive slabs with contiguous memory, allocated at once; a line
// lies within one region and names it by its anchor, the region's first slab. Every
// function that takes a line takes its bytes and its anchor.
//
// Threads. The store, and every version of a list that shares it (TLineList::NewVersion,
// Copy), is changed by one thread at a time: the store's changing thread, at first the one
// that made it. Another thread that is to change a version (a load or an operation run off
// the window's thread) first takes the store over with a TChangingThread, and gives it back
// when it ends; meanwhile the thread that gave it may read the versions' lines (LineCount,
// LineAt) but must change none of them, make no new version and destroy none. While no
// thread changes, any thread may read. Debug and sanitizer builds check every changing call
// against this and stop the program at the first call from another thread.
class TTextStore final {
 public:
  // Whether the changing calls check their thread.
#if !defined(NDEBUG) || defined(VELLUMTRIM_THREAD_CHECKS)
  static constexpr bool kChecksThreads = true;
#else
  static constexpr bool kChecksThreads = false;
#endif

  // Makes the calling thread the store's changing thread for its lifetime, then gives the
  // store back to the thread that had it.
  class TChangingThread final {
   public:
    explicit TChangingThread(const TTextStore& store) noexcept
        : m_store(store), m_previous(store.m_changer.exchange(std::this_thread::get_id())) {}
    ~TChangingThread() { m_store.m_changer.store(m_previous); }
    TChangingThread(const TChangingThread&) = delete;
    TChangingThread& operator=(const TChangingThread&) = delete;

   private:
    const TTextStore& m_store;
    std::thread::id m_previous;
  };

  // While it lives, the slabs that new lines go into are faulted in ahead of need on a thread
  // of its own (prefault_thread.h): for a pass that may write much new text. Made and
  // destroyed by the changing thread; passes do not nest.
  class TWriteAheadPass final {
   public:
    explicit TWriteAheadPass(TTextStore& store) noexcept;
    ~TWriteAheadPass();
    TWriteAheadPass(const TWriteAheadPass&) = delete;
    TWriteAheadPass& operator=(const TWriteAheadPass&) = delete;

   private:
    TTextStore& m_store;
  };

  // While it lives, slabs of regions of more than one slab (a file's text, a rewrite's
  // block) that lose their last user are given back at its end rather than one by one. A
  // region that loses every slab meanwhile (the text of a version given up) is kept instead,
  // lazily freed (LazilyFreeHugeMemory), as the store's spare: the next region of more than
  // one slab takes its memory, grown or cut to its size, and finds the pages already there.
  // One spare at a time, the newest; it goes back to the system when a region cannot be had
  // without it, and with GiveBackSpare. Made by the changing thread; nested ones do nothing.
  class TGivingUp final {
   public:
    explicit TGivingUp(TTextStore& store) noexcept;
    ~TGivingUp();
    TGivingUp(const TGivingUp&) = delete;
    TGivingUp& operator=(const TGivingUp&) = delete;

   private:
    TTextStore& m_store;
    bool m_outermost;
  };

  static constexpr uint32_t kNoAnchor = UINT32_MAX;
  static constexpr std::size_t kSlabBytes = std::size_t{32} << 20;

  struct TPlace {
    char* data = nullptr;
    uint32_t anchor = kNoAnchor;
  };

  // Adds a user to the slabs of each line given, for lines of one region given in the order
  // of their bytes (a file's lines). The lines that lie in the slab of the line before are
  // counted without a look-up, and their slab is told once for all of them: a file has
  // millions of lines. What it adds is also summed up slab by slab in `tally`, which has an
  // element for each slab of the region, so that the lines' users can be taken back the same
  // way. Everything is told by the destructor at the latest.
  class TUserCount final {
   public:
    // regionBegin is where the region of `anchor` begins.
    TUserCount(TTextStore& store, const char* regionBegin, uint32_t anchor,
               uint32_t* tally) noexcept
        : m_store(store), m_regionBegin(regionBegin), m_anchor(anchor), m_tally(tally) {}
    ~TUserCount() { Tell(); }
    TUserCount(const TUserCount&) = delete;
    TUserCount& operator=(const TUserCount&) = delete;

    void Count(const char* data, std::size_t length) noexcept {
      if (length == 0) return;
      if (data >= m_runBegin && data + length <= m_runEnd && m_runUsers < UINT32_MAX) {
        ++m_runUsers;
        return;
      }
      CountNewRun(data, length);
    }
    // Tells the store of the lines counted so far.
    void Tell() noexcept;

   private:
    void CountNewRun(const char* data, std::size_t length) noexcept;

    TTextStore& m_store;
    const char* m_regionBegin;
    uint32_t m_anchor;
    uint32_t* m_tally;
    // The slab of the lines counted last, and how many they are.
    uint32_t m_runSlab = kNoAnchor;
    uint32_t m_runUsers = 0;
    const char* m_runBegin = nullptr;
    const char* m_runEnd = nullptr;
  };

  TTextStore();
  TTextStore(const TTextStore&) = delete;
  TTextStore& operator=(const TTextStore&) = delete;
  ~TTextStore();

  // A region of `bytes` to carve lines from (a file's text). It holds its slabs until
  // EndBlock, so that lines can be added one by one. nullptr data on failure.
  TPlace BeginBlock(std::size_t bytes) noexcept;
  // Gives up the block's own hold on its slabs; those that no line uses are freed.
  void EndBlock(TPlace block, std::size_t bytes) noexcept;

  // Room for one new line of `bytes` (> 0), already counted as a user. nullptr on failure.
  TPlace AllocateLine(std::size_t bytes) noexcept;

  void AddUser(const char* data, std::size_t length, uint32_t anchor) noexcept;
  // `count` more users of one slab that is in use.
  void AddUsers(uint32_t slab, uint32_t count) noexcept {
    CheckThread();
    m_slabs[slab].users += count;
  }
  // `count` users fewer of a slab; freed once it has none.
  void RemoveUsers(uint32_t slab, uint32_t count) noexcept {
    CheckThread();
    m_slabs[slab].users -= count;
    ReleaseIfUnused(slab);
  }
  void RemoveUserOf(uint32_t slab) noexcept { RemoveUsers(slab, 1); }
  void RemoveUser(const char* data, std::size_t length, uint32_t anchor) noexcept;

  // The first and the last slab (inclusive) that hold the line's bytes; for a line of at
  // least one byte.
  std::pair<uint32_t, uint32_t> SlabsOf(const char* data, std::size_t length,
                                        uint32_t anchor) const noexcept;
  // How many slabs there are; slabs are numbered from 0 in the order they were made.
  std::size_t SlabCount() const noexcept { return m_slabs.size(); }
  // The memory a slab takes; 0 once it has been given back.
  std::size_t SlabBytes(uint32_t slab) const noexcept { return m_slabs[slab].size; }

  // Marks the text of every slab there is now as held by more than one list, so that no pass
  // changes those bytes in place any more. Slabs made later are not marked.
  void MarkAllShared() noexcept {
    CheckThread();
    m_sharedBelow = m_slabs.size();
  }
  // False when the bytes of a line in the region of `anchor` are its list's alone.
  bool IsShared(uint32_t anchor) const noexcept { return anchor < m_sharedBelow; }

  // Frees everything; for a list that no longer has lines and shares the store with no other.
  void Reset() noexcept;
  // MapHugeMemory and RemapHugeMemory for the store and the tables of its lists: when they
  // fail while the store keeps a spare (TGivingUp), the spare goes back to the system and they
  // are tried once more.
  void* MapMemory(std::size_t bytes) noexcept;
  void* RemapMemory(void* memory, std::size_t oldBytes, std::size_t newBytes) noexcept;
  // MapMemory for a table that a pass fills at once (a filter's kept lines): its memory comes
  // from the end of the spare when the spare has that much, pages and all, and the rest stays
  // the spare. A filter writes no text that the spare could serve, and fresh memory is what
  // such a table costs most.
  void* MapMemoryFromSpare(std::size_t bytes) noexcept;
  // Gives the spare (TGivingUp) back to the system.
  void GiveBackSpare() noexcept;
  // The memory of the spare, 0 without one.
  std::size_t SpareBytes() const noexcept { return m_spare.size; }

 private:
  struct TSlab {
    char* base = nullptr;
    std::size_t size = 0;  // 0 once released
    uint32_t users = 0;
    uint32_t region = 0;  // its region's first slab
  };
  struct TMemory {
    char* base = nullptr;
    std::size_t size = 0;
  };
  struct TFreedSlab {
    uint32_t slab;
    TMemory memory;
  };

  // Stops the program when a changing call comes from another thread than the changing one.
  void CheckThread() const noexcept {
    if constexpr (kChecksThreads) {
      if (m_changer.load(std::memory_order_relaxed) != std::this_thread::get_id()) {
        ReportWrongThread();
      }
    }
  }
  [[noreturn]] static void ReportWrongThread() noexcept;

  TPlace AddRegion(std::size_t bytes, uint32_t initialUsers) noexcept;
  void ReleaseSlabs() noexcept;
  void ChangeUsers(const char* data, std::size_t length, uint32_t anchor, bool add) noexcept;
  void ReleaseIfUnused(uint32_t slab) noexcept;
  // A freed slab's memory to the pool, or to the system.
  void GiveBack(TMemory memory) noexcept;
  void GiveBackPool() noexcept;
  std::size_t RegionSlabCount(uint32_t region) const noexcept;
  void EndGivingUp() noexcept;
  // Whether the slabs of `region` freed while giving up, [first, end), leave its memory free
  // in one piece from its start.
  bool FreeFromItsStart(uint32_t region, std::vector<TFreedSlab>::const_iterator first,
                        std::vector<TFreedSlab>::const_iterator end) const noexcept;
  // The spare's memory for a region of `size` bytes, or nullptr when it has none that fits.
  char* TakeSpare(std::size_t size) noexcept;
  void UnmapSpare() noexcept;
  bool TakeNewWriteSlab() noexcept;

  std::vector<TSlab> m_slabs;
  std::vector<char*> m_pool;  // free slabs of kSlabBytes, ready for reuse
  TMemory m_spare;            // see TGivingUp
  bool m_givingUp = false;
  std::vector<TFreedSlab> m_freed;                // while giving up
  std::unique_ptr<TPrefaultThread> m_writeAhead;  // during a TWriteAheadPass
  uint32_t m_writeSlab = kNoAnchor;
  std::size_t m_writeUsed = 0;
  std::size_t m_sharedBelow = 0;  // slabs below this number may be held by several lists
  mutable std::atomic<std::thread::id> m_changer{std::this_thread::get_id()};
};

}  // namespace vellumtrim
