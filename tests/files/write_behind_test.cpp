// A writer that throws behind the handing thread (a converting writer out of memory) has its
// error thrown on the handing thread, with what came before it written and nothing after it.

#include "files/write_behind.h"

#include <gtest/gtest.h>

#include <string>

#include "core/errors.h"

using namespace vellumtrim;

namespace {

// Keeps the pieces it is given; throws in place of the one numbered `throwing`.
class TThrowingWriter final : public TByteWriter {
 public:
  explicit TThrowingWriter(std::size_t throwing) : m_throwing(throwing) {}
  bool Write(std::string_view bytes) override {
    if (m_pieces++ == m_throwing) throw EOutOfResources("Out of memory");
    m_written += bytes;
    return true;
  }
  const std::string& Written() const noexcept { return m_written; }

 private:
  std::size_t m_throwing;
  std::size_t m_pieces = 0;
  std::string m_written;
};

TEST(WriteBehindTest, WhatAWriteThrowsIsThrownWhereThePiecesAreHandedOver) {
  const std::string pieces[] = {"first ", "second ", "third ", "fourth ", "fifth"};
  // The first piece is written when handed over, the others behind.
  for (std::size_t throwing = 0; throwing < 4; ++throwing) {
    SCOPED_TRACE("throwing at piece " + std::to_string(throwing));
    TThrowingWriter writer(throwing);
    std::string before;
    for (std::size_t k = 0; k < throwing; ++k) before += pieces[k];
    {
      TWriteBehind behind(writer);
      EXPECT_THROW(
          {
            for (const std::string& piece : pieces) behind.Write(piece);
            behind.Wait();
          },
          EOutOfResources);
      EXPECT_THROW(behind.Wait(), EOutOfResources) << "asked again";
    }
    EXPECT_EQ(writer.Written(), before);
  }
}

}  // namespace
