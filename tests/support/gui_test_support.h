#pragma once

#include <fcntl.h>
#include <glob.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QString>
#include <ostream>
#include <string>
#include <vector>

#include "core/line_list.h"
#include "support/line_list_helpers.h"
#include "support/temporary_folder.h"

// Failing comparisons show texts, not bytes of a QString.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

// A control of a window or of its panel, by the name the window's form gives it.
inline QWidget* ControlNamed(const QObject& owner, const char* name) {
  auto* control = owner.findChild<QWidget*>(QLatin1String(name));
  EXPECT_NE(control, nullptr) << "no control " << name;
  return control;
}
inline QLineEdit* FieldNamed(const QObject& owner, const char* name) {
  return qobject_cast<QLineEdit*>(ControlNamed(owner, name));
}

// The items a menu shows, with those of its submenus.
inline QList<QAction*> MenuItems(const QMenu& menu) {
  QList<QAction*> items;
  for (QAction* action : menu.actions()) {
    items.append(action);
    if (action->menu() != nullptr) items.append(MenuItems(*action->menu()));
  }
  return items;
}
inline QAction* MenuItemNamed(const QMenu& menu, const QString& name) {
  for (QAction* action : MenuItems(menu)) {
    if (action->objectName() == name) return action;
  }
  return nullptr;
}

// An existing regular file that cannot be opened for reading, or empty when the machine has
// none. Root reads any file whatever its permission bits, but not a write-only attribute
// file of the kernel's sysfs.
inline std::string UnreadableRegularFile(const TTemporaryFolder& folder) {
  if (geteuid() != 0) {
    const std::string path = folder.Path("unreadable.txt");
    WriteBytes(path, "secret\r\n");
    chmod(path.c_str(), 0);
    return path;
  }
  std::string found;
  glob_t matches{};
  if (glob("/sys/bus/*/drivers_probe", 0, nullptr, &matches) == 0) {
    for (size_t i = 0; i < matches.gl_pathc && found.empty(); ++i) {
      struct stat status {};
      const char* path = matches.gl_pathv[i];
      if (stat(path, &status) != 0 || !S_ISREG(status.st_mode)) continue;
      const int fd = open(path, O_RDONLY | O_NONBLOCK);
      if (fd >= 0) {
        close(fd);
        continue;
      }
      found = path;
    }
  }
  globfree(&matches);
  return found;
}
