// How names that users and cameras gave (aliases, ROI names) are shown among the program's own text.
#pragma once

#include <QChar>
#include <QString>

#include <string>

namespace shownname {

// Whether `name` holds a character that can change the order of what is shown around it:
// right-to-left letters and digits, and the direction controls (embeddings, overrides, isolates).
inline bool ReordersAround(const QString& name) {
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char32_t c = name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()
                               ? QChar::surrogateToUcs4(name[i], name[i + 1])
                               : name[i].unicode();
        if (c > 0xFFFF)
            ++i;
        switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI: return true;
        default: break;
        }
    }
    return false;
}

// `name` kept apart from the text around it: one that could reorder its neighbours is wrapped in
// FIRST STRONG ISOLATE .. POP DIRECTIONAL ISOLATE, which also ends any override it opened; any
// other name is returned as it is, so plain names stay byte for byte what they were.
inline QString Isolated(const QString& name) {
    if (!ReordersAround(name))
        return name;
    return QChar(0x2068) + name + QChar(0x2069);
}

inline std::string Isolated(const std::string& name) {
    return Isolated(QString::fromStdString(name)).toStdString();
}

// `name` without the control characters (C0, DEL, C1) that a title would show as boxes.
inline QString WithoutControls(QString name) {
    name.removeIf([](QChar c) { return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0); });
    return name;
}

} // namespace shownname
