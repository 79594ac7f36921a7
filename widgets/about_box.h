// The About box of both programs: which program and version this is, where it keeps
// its data, and the libraries it runs on with their licences.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QWidget;

namespace shared_widgets {

struct AboutFacts {
  QString program;  // "Chatledger"
  QString version;  // the build's version, "1.0.0"
  // What the program keeps where, in the order shown: {"Store", "/home/…/db2.smsdb2"}.
  QList<QPair<QString, QString>> places;
};

// "About Chatledger": the menu item's text without its accelerator, and the box's caption.
QString AboutCaption(const QString& program);
// The box's text, plain, one fact a line: the program and version, each place, then
// every library with the version this process runs on and its licence, and the
// program's own terms last.
QString AboutText(const AboutFacts& facts);

}  // namespace shared_widgets
