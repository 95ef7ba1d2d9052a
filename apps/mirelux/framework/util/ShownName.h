// How names that users and cameras gave (aliases, ROI names) are shown among the program's own text.
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace shownname {

// The code point that starts at `i`; a surrogate pair moves `i` onto its second half.
inline char32_t CodePointAt(const QString& text, qsizetype& i) {
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        ++i;
        return QChar::surrogateToUcs4(text[i - 1], text[i]);
    }
    return text[i].unicode();
}

// Whether `name` holds a character that can change the order of what is shown around it:
// right-to-left letters and digits, and the direction controls (embeddings, overrides, isolates).
inline bool ReordersAround(const QString& name) {
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char32_t c = CodePointAt(name, i);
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

// `name` balanced, so that nothing it opens reaches past its end: a closing mark with nothing of the
// name's own to close (a POP DIRECTIONAL ISOLATE that would end the isolate around the name, a stray
// POP DIRECTIONAL FORMATTING) is dropped, and whatever the name leaves open is closed at its end, in
// order, the way the bidirectional algorithm pairs them.
inline QString Balanced(const QString& name) {
    QString out;
    out.reserve(name.size() + 4);
    std::vector<bool> open; // true: an isolate, false: an embedding or override
    for (QChar c : name) {
        switch (c.unicode()) {
        case 0x202A: // LRE
        case 0x202B: // RLE
        case 0x202D: // LRO
        case 0x202E: // RLO
            open.push_back(false);
            break;
        case 0x2066: // LRI
        case 0x2067: // RLI
        case 0x2068: // FSI
            open.push_back(true);
            break;
        case 0x202C: // PDF: closes an embedding opened since the last open isolate, else nothing
            if (open.empty() || open.back())
                continue;
            open.pop_back();
            break;
        case 0x2069: { // PDI: closes the last open isolate and the embeddings inside it
            const auto isolate = std::find(open.rbegin(), open.rend(), true);
            if (isolate == open.rend())
                continue;
            open.erase(std::next(isolate).base(), open.end());
            break;
        }
        default: break;
        }
        out += c;
    }
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        out += QChar(*it ? 0x2069 : 0x202C);
    return out;
}

// A label as it is stored (group names, aliases, ROI names): balanced, as Isolated shows it, so that
// any other reader of it (a list of another program) reads it the same way. Never a path or a file
// name the user chose: those name what is on disk and are kept byte for byte, isolated only where
// they are shown (IsolatedPath). With
// a `limit` in characters (grapheme clusters), the marks that close it take room of the name's own
// text, cut from its end, so that it grows no longer than the limit (or than it was, when an earlier
// version stored it longer).
inline QString Stored(const QString& name, int limit = -1) {
    QString text = name;
    QString stored = Balanced(text);
    if (stored == text)
        return stored;
    const auto characters = [](const QString& t) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, t);
        int n = 0;
        while (finder.toNextBoundary() > 0)
            ++n;
        return n;
    };
    const int room = limit < 0 ? -1 : std::max(limit, characters(name));
    while (room >= 0 && !text.isEmpty() && characters(stored) > room) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        finder.toEnd();
        text.truncate(std::max<qsizetype>(0, finder.toPreviousBoundary()));
        stored = Balanced(text);
    }
    return stored;
}

inline std::string Stored(const std::string& name, int limit = -1) {
    return Stored(QString::fromStdString(name), limit).toStdString();
}

// The language text with which every field a name is typed into refuses one that ShowsNothing.
inline constexpr unsigned kShowsNothingText = 50426;

// Whether `name` shows nothing: every character of it is a space, a control, a direction or other
// format mark, or one of the fillers drawn blank. Such a name would stand as an empty bar.
inline bool ShowsNothing(const QString& name) {
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char32_t c = CodePointAt(name, i);
        switch (QChar::category(c)) {
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Other_Control:
        case QChar::Other_Format: continue;
        default: break;
        }
        // Blank fillers and invisible joiners that are letters or marks by category.
        if (c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x2800 || c == 0x3164 || c == 0xFFA0 ||
            (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x180B && c <= 0x180F))
            continue;
        return false;
    }
    return true;
}

// `name` kept apart from the text around it: one that could reorder its neighbours is balanced and
// wrapped in FIRST STRONG ISOLATE .. POP DIRECTIONAL ISOLATE; any other name is returned as it is,
// so plain names stay byte for byte what they were.
inline QString Isolated(const QString& name) {
    if (!ReordersAround(name))
        return name;
    return QChar(0x2068) + Balanced(name) + QChar(0x2069);
}

inline std::string Isolated(const std::string& name) {
    return Isolated(QString::fromStdString(name)).toStdString();
}

// `path` with each of its folders' and its file's names isolated on its own: a name that reverses
// what follows it reaches neither the next name (the file name the program made) nor the text after
// the path. The separators stay outside, so the path is still cut at its '/'.
inline QString IsolatedPath(const QString& path) {
    if (!ReordersAround(path))
        return path;
    const QStringList parts = path.split(QLatin1Char('/'));
    QStringList shown;
    shown.reserve(parts.size());
    for (const QString& part : parts)
        shown.push_back(Isolated(part));
    return shown.join(QLatin1Char('/'));
}

// `name` without the control characters (C0, DEL, C1) that a title would show as boxes.
inline QString WithoutControls(QString name) {
    name.removeIf([](QChar c) { return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0); });
    return name;
}

} // namespace shownname
