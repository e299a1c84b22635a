/*
 * Converts file names between the file system's bytes and QString through QFile's own pair of
 * conversions.
 */
#include "text/file_names.h"

#include <QFile>

namespace vellumtrim {

QString FileNameText(const std::string& fileName) {
  return QFile::decodeName(QByteArray::fromStdString(fileName));
}

std::string FileNameBytes(const QString& text) { return QFile::encodeName(text).toStdString(); }

}  // namespace vellumtrim
