#include "widgets/about_box.h"

#include <expat.h>
#include <openssl/crypto.h>
#include <sqlite3.h>

#include <QtGlobal>

namespace shared_widgets {

QString AboutCaption(const QString& program) { return QStringLiteral("About ") + program; }

QString AboutText(const AboutFacts& facts) {
  QStringList lines;
  lines << QStringLiteral("%1 %2").arg(facts.program, facts.version) << QString();
  for (const auto& [what, where] : facts.places) lines << QStringLiteral("%1: %2").arg(what, where);
  lines << QString() << QStringLiteral("Built on these libraries:");
  // The versions are those loaded now, which may be newer than the ones built against.
  const struct {
    const char* name;
    QString version;
    const char* licence;
  } libraries[] = {
      {"Qt", QString::fromLatin1(qVersion()), "GNU Lesser General Public License, version 3"},
      {"SQLite", QString::fromLatin1(sqlite3_libversion()), "public domain"},
      {"OpenSSL libcrypto", QString::fromLatin1(OpenSSL_version(OPENSSL_VERSION_STRING)), "Apache License 2.0"},
      {"Expat", QString::fromLatin1(XML_ExpatVersion()).remove(QStringLiteral("expat_")), "MIT License"},
  };
  for (const auto& library : libraries) {
    lines << QStringLiteral("  %1 %2 (%3)").arg(QString::fromLatin1(library.name), library.version,
                                                 QString::fromLatin1(library.licence));
  }
  lines << QString() << QStringLiteral("%1: Copyright 2026 Quillbright. All rights reserved.").arg(facts.program);
  // Joined with '\n' between lines, so the text has no trailing newline.
  return lines.join(u'\n');
}

}  // namespace shared_widgets
