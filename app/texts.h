#pragma once

#include <QHash>
#include <QString>

#include <array>
#include <utility>

class QSettings;

namespace orvimet {

// Interface languages in the order of the window's language list: code and native name.
inline const std::array<std::pair<QString, QString>, 2> LANGUAGES{{
    {QStringLiteral("sk"), QStringLiteral("Slovenčina")},
    {QStringLiteral("en"), QStringLiteral("English")},
}};

// Slovak source text -> English text. The Slovak wording is the key, matched exactly.
const QHash<QString, QString> &TR_EN();

// The text in the active interface language. Inside QObject subclasses call it as
// orvimet::tr(), or QObject::tr() wins the name lookup.
QString tr(const QString &text);
// The same for a UTF-8 literal: t("Pripravené.").
QString t(const char *slovak);

// Makes `code` the active language when it is a known code, "sk" otherwise.
void set_language(const QString &code);
QString current_language();

// The language to start with: the stored "language" key if usable, else the system locale.
QString detect_language(QSettings &settings);
// The same decision from plain values, so the rule can be checked without a store.
QString detect_language_from(const QVariant &stored, const QString &locale_name);

} // namespace orvimet
