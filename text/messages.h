#pragma once

#include <QString>

// The program's own Russian texts of its questions, messages, prompts, tooltips and the
// inspector. The captions of the window's controls stand with the controls they label, the
// labels of the progress window with the work they name (ui/work/list_work.cpp), and the
// errors of an operation with its rule (core/). Each is written here once, as the user reads
// it; where a text joins the Windows-1251 line bytes (the inspector's), it is encoded there.
namespace vellumtrim::messages {

// After a change that made no step had taken the memory of a large undone change.
inline QString RedoGaveWay() {
  return QStringLiteral(
      "Отменённое изменение больше нельзя повторить: его память была отдана новому изменению, "
      "которое не состоялось.");
}

inline QString ClearListQuestion() {
  return QStringLiteral("Вы уверены, что хотите очистить список?");
}

// The break is LF CR, as the message box has always been given it.
inline QString DropOneFileOnly() {
  return QStringLiteral(
      "Не могу выбрать, какой из файлов загрузить.\n\r"
      "Пожалуйста перетаскивайте только один файл!");
}

// The list's tooltip until the inspector has first been hidden.
inline QString ListHint() {
  return QStringLiteral("Нажмите правой кнопкой на строке, чтобы оценить длину");
}

// The list's tooltip from then on, and the inspector's text where no row is.
inline QString InspectorPrompt() {
  return QStringLiteral(
      "Нажмите правой кнопкой на строке, чтобы оценить длину и позиции символов.");
}

// The inspector's last row: InspectorLengthLabel, the length, InspectorLengthUnit.
inline QString InspectorLengthLabel() { return QStringLiteral("Общая длина = "); }
inline QString InspectorLengthUnit() { return QStringLiteral(" символов."); }

inline QString InputLineCaption() { return QStringLiteral("Добавить строку..."); }
inline QString PrependPrompt() { return QStringLiteral("Добавить к каждой строке сначала:"); }
inline QString AppendPrompt() { return QStringLiteral("Добавить к каждой строке в конце:"); }

// What the window shows while it waits for the converter, above its "Cancel" button.
inline QString ConverterWaitText() {
  return QStringLiteral("Работает MBXSIEVE.EXE: идёт преобразование адресов...");
}

// The message of a cancelled wait for the converter (before the error box's closing ".").
inline QString ConversionCancelledText() {
  return QStringLiteral("Преобразование адресов отменено, MBXSIEVE.EXE остановлен");
}

// The address conversion refuses to start when a file it removes or writes is the mail
// file itself (the second field's file, or the third's): nothing is done then.
inline QString PreparedFileIsMailFile(const QString& fileName) {
  return QStringLiteral(
             "Преобразование адресов не запущено: подготовленный файл %1 — это сам почтовый "
             "файл, он был бы удалён.")
      .arg(fileName);
}
inline QString OutputFileIsMailFile(const QString& fileName) {
  return QStringLiteral(
             "Преобразование адресов не запущено: файл результата %1 — это сам почтовый "
             "файл, он был бы удалён.")
      .arg(fileName);
}
// It starts only a converter that no one but the user or root could have put there; `why`
// is one of the four below.
inline QString ConverterRefused(const QString& why) {
  return QStringLiteral(
             "MBXSIEVE.EXE не запущен: %1, и программу мог подложить другой пользователь.")
      .arg(why);
}
inline QString ConverterOfAnotherUser(const QString& fileName) {
  return QStringLiteral("файл %1 принадлежит другому пользователю").arg(fileName);
}
inline QString ConverterLinkOfAnotherUser(const QString& fileName) {
  return QStringLiteral("ссылка %1 принадлежит другому пользователю").arg(fileName);
}
inline QString ConverterWritableByOthers(const QString& fileName) {
  return QStringLiteral("в файл %1 могут писать другие пользователи").arg(fileName);
}
inline QString ConverterFolderOpenToOthers(const QString& fileName, const QString& folder) {
  return QStringLiteral("в папку %2, где лежит %1, могут писать другие пользователи")
      .arg(fileName, folder);
}

// The line filter: its dialog (also its entry in the list's context menu) and its fields.
inline QString LineFilterCaption() { return QStringLiteral("Фильтр строк"); }
inline QString LineFilterMenuEntry() { return QStringLiteral("Фильтр строк..."); }
inline QString LineFilterTextLabel() { return QStringLiteral("Строки, содержащие:"); }
inline QString LineFilterPatternLabel() { return QStringLiteral("Строки, совпадающие с:"); }
// "Заменить…" (Ctrl+H) and "Извлечь совпадения…", and the rewrites of the list's menu that
// ask for nothing.
inline QString ReplaceCaption() { return QStringLiteral("Заменить"); }
inline QString ReplaceMenuEntry() { return QStringLiteral("Заменить..."); }
inline QString ReplaceTextLabel() { return QStringLiteral("Найти:"); }
inline QString ReplacePatternLabel() { return QStringLiteral("Найти совпадения с:"); }
inline QString ReplaceWithLabel() { return QStringLiteral("Заменить на:"); }
inline QString ReplaceGroupsHint() {
  return QStringLiteral("$1…$99, ${имя} и $0 — группы выражения");
}
inline QString ExtractCaption() { return QStringLiteral("Извлечь совпадения"); }
inline QString ExtractMenuEntry() { return QStringLiteral("Извлечь совпадения..."); }
inline QString ExtractPatternLabel() {
  return QStringLiteral("Каждое совпадение с регулярным выражением станет строкой:");
}
inline QString ExtractEmailButton() { return QStringLiteral("Адреса e-mail"); }
// The list menu's "Сортировка и списки": the sort dialog, and the operations over the whole list
// that ask for nothing or for another list's file.
inline QString SortMenu() { return QStringLiteral("Сортировка и списки"); }
inline QString SortCaption() { return QStringLiteral("Сортировать"); }
inline QString SortMenuEntry() { return QStringLiteral("Сортировать..."); }
inline QString SortByLanguage() { return QStringLiteral("по алфавиту языка"); }
inline QString SortByBytes() { return QStringLiteral("по байтам"); }
inline QString SortByNumber() { return QStringLiteral("по числу в начале строки"); }
inline QString SortNaturally() { return QStringLiteral("естественно (файл2 перед файл10)"); }
inline QString SortReverse() { return QStringLiteral("в обратном порядке"); }
inline QString DeleteDuplicatesMenuEntry() {
  return QStringLiteral("Удалить повторяющиеся строки");
}
inline QString SubtractListMenuEntry() { return QStringLiteral("Вычесть список..."); }
inline QString IntersectListMenuEntry() { return QStringLiteral("Оставить общие..."); }
inline QString TrimSpacesMenuEntry() { return QStringLiteral("Убрать пробелы по краям"); }
inline QString DeleteBlankLinesMenuEntry() { return QStringLiteral("Удалить пустые строки"); }
inline QString UpperCaseMenuEntry() { return QStringLiteral("ПРОПИСНЫЕ БУКВЫ"); }
inline QString LowerCaseMenuEntry() { return QStringLiteral("строчные буквы"); }

// What a filter or a replacement would do, as its dialog tells under its fields: "Останется
// строк: 1 234 из 5 678", and while the count runs "Останется строк: не меньше 1 234 из 5 678
// (просмотрено 35 %)".
inline QString FilterKeepsHead() { return QStringLiteral("Останется строк"); }
inline QString FilterDeletesHead() { return QStringLiteral("Будет удалено строк"); }
inline QString ReplaceChangesHead() { return QStringLiteral("Изменится строк"); }
// What an extraction would make, which may be more lines than the list holds: "Получится строк:
// 1 234", and while the count runs "Получится строк: не меньше 1 234 (просмотрено 35 %)".
inline QString ExtractMakesHead() { return QStringLiteral("Получится строк"); }
inline QString CountedMadeLines(const QString& head, const QString& found) {
  return head + QStringLiteral(": ") + found;
}
inline QString CountingMadeLines(const QString& head, const QString& found, int perCent) {
  return head + QStringLiteral(": не меньше ") + found + QStringLiteral(" (просмотрено ") +
         QString::number(perCent) + QStringLiteral(" %)");
}
inline QString CountedLines(const QString& head, const QString& found, const QString& total) {
  return head + QStringLiteral(": ") + found + QStringLiteral(" из ") + total;
}
inline QString CountingLines(const QString& head, const QString& found, const QString& total,
                             int perCent) {
  return head + QStringLiteral(": не меньше ") + found + QStringLiteral(" из ") + total +
         QStringLiteral(" (просмотрено ") + QString::number(perCent) + QStringLiteral(" %)");
}
inline QString LineFilterKeep() { return QStringLiteral("оставить"); }
inline QString LineFilterDelete() { return QStringLiteral("удалить"); }
inline QString LineFilterIgnoreCase() { return QStringLiteral("без учёта регистра"); }
inline QString LineFilterRegex() { return QStringLiteral("регулярное выражение"); }

// After a save that put the new text in place but could not remove the old text's backup;
// the save's own words (the file, the backup and the reason) follow on a second line.
inline QString BackupLeftAfterSave(const QString& why) {
  return QStringLiteral(
             "Файл сохранён, но резервная копия прежнего текста осталась: её можно "
             "удалить.\n%1.")
      .arg(why);
}

// Before a load or a save of a file that a save in place, stopped part way, left backups of:
// the file, then the backups' paths, one a line.
inline QString LeftoverBackups(const QString& file, const QString& backups) {
  return QStringLiteral(
             "Прерванное сохранение файла %1 оставило резервную копию его прежнего текста:\n%2\n"
             "Если в файле нет ни прежнего, ни нового текста, скопируйте в него содержимое копии "
             "(cat КОПИЯ > ФАЙЛ) и удалите копию. Программа копию не трогает.")
      .arg(file, backups);
}

// Below the message of a save that found its file changed by another program meanwhile.
inline QString FileChangedWhileSaved() {
  return QStringLiteral(
      "Файл изменила другая программа, пока он сохранялся: в файле оставлен её текст, "
      "список не сохранён.");
}

// The list's context menu: how the text of a file is read and written.
inline QString EncodingMenu() { return QStringLiteral("Кодировка"); }
// Under "Определять по файлу": the encoding the current file got, by its caption in the menu.
inline QString EncodingOfFile(const QString& name) {
  return QStringLiteral("Этот файл: %1").arg(name);
}
// Also under it: the single-byte encoding of a file that is neither UTF-8 nor UTF-16.
inline QString FallbackMenu() { return QStringLiteral("Если не UTF-8 и не UTF-16"); }
inline QString LineBreaksMenu() { return QStringLiteral("Переводы строк при сохранении"); }
inline QString LineBreaksCrLf() { return QStringLiteral("CR LF"); }
inline QString LineBreaksAsLoaded() { return QStringLiteral("Как в файле"); }

// After a load whose text ended at a 0 byte before the file's end.
inline QString TextEndsAtZero(const QString& fileName, qulonglong offset, qulonglong bytesAfter) {
  return QStringLiteral(
             "Файл %1: текст заканчивается байтом 0 на смещении %2; "
             "%3 байт после него не загружено.")
      .arg(fileName)
      .arg(offset)
      .arg(bytesAfter);
}
// Added when its 0 bytes fall on every other byte.
inline QString LooksLikeUtf16() {
  return QStringLiteral(
      "Похоже, файл в кодировке UTF-16: прочесть его так можно, выбрав "
      "кодировку UTF-16 или \"Определять по файлу\" в меню списка. Пока список не "
      "изменён и файл на диске тот же, выбор прочтёт файл заново, целиком.");
}
inline QString CopyAsCommand() { return QStringLiteral("Копировать как команду"); }
// The menu item when the command cannot replay the list's steps.
inline QString CopyAsCommandRefused(const QString& reason) {
  return QStringLiteral("Копировать как команду нельзя: ") + reason;
}
inline QString SessionClearedReason() { return QStringLiteral("список очищен"); }
inline QString SessionAddressConversionReason() {
  return QStringLiteral("строки получены преобразованием адресов");
}
inline QString SessionFailedStepReason() {
  return QStringLiteral("действие прервано ошибкой после изменения строк");
}
inline QString SessionOtherChangeReason() {
  return QStringLiteral("изменение, которого нет среди действий команды");
}
inline QString SessionEncodingChangedReason() {
  return QStringLiteral("кодировка менялась после загрузки");
}
inline QString SessionLineBreakInTextReason() {
  return QStringLiteral("текст действия содержит перевод строки");
}
inline QString SessionRawUtf8Reason() {
  return QStringLiteral("текст действия не показать в терминале в этой кодировке");
}

}  // namespace vellumtrim::messages
