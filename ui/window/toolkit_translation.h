#pragma once

class QCoreApplication;

namespace vellumtrim {

// Installs Qt's own Russian translation (qtbase_ru.qm, in Qt's folder of translations) into
// the application, so that what the toolkit draws itself (the file dialogs, the standard
// buttons of dialogs, the fields' context menus) speaks the window's language. The texts the
// program fixes are set explicitly where they are made and stay as they are. False when the
// translation is not installed on the system: the toolkit's parts then stay in English.
bool InstallToolkitTranslation(QCoreApplication& application);

}  // namespace vellumtrim
