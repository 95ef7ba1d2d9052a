// How long the names users type may be. The database's TEXT columns take any length; these bound
// what a field accepts so that a name shows whole in its lists and, where it becomes part of a file
// name (camera alias, alarm alias, ROI name together), the file name of plain letters stays within
// the file systems' 255 bytes without being cut.
#pragma once

#include <QLineEdit>
#include <QString>
#include <QTextBoundaryFinder>
#include <QValidator>

#include <algorithm>

namespace fieldlength {

inline constexpr int kGroupName = 64;
inline constexpr int kCameraAlias = 60;
inline constexpr int kAlarmAlias = 60;
inline constexpr int kROIName = 60;

// Characters as a user sees them (grapheme clusters): a flag, an emoji, a letter with its accents
// is one, so a limit never splits it.
inline int CharacterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    while (finder.toNextBoundary() > 0)
        ++n;
    return n;
}

// The first `limit` characters of `text`, each kept whole or not at all.
inline QString CutToCharacters(const QString& text, int limit) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int n = 0; n < limit; ++n) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

// Bounds a field by whole characters. What goes past the limit is dropped just before the cursor,
// where it was typed or pasted, one character at a time: part of a character is never kept (the
// second half of a flag typed at the limit goes with its first).
class CharacterLimit : public QValidator {
public:
    CharacterLimit(int limit, QObject* parent) : QValidator(parent), m_limit(limit) {}
    void SetLimit(int limit) { m_limit = limit; }
    [[nodiscard]] int Limit() const { return m_limit; }
    State validate(QString& input, int& pos) const override {
        int over = CharacterCount(input) - m_limit;
        while (over > 0 && pos > 0) {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, input);
            finder.setPosition(pos);
            const qsizetype from = std::max<qsizetype>(0, finder.toPreviousBoundary());
            input.remove(from, pos - from);
            pos = static_cast<int>(from);
            over = CharacterCount(input) - m_limit;
        }
        return over > 0 ? Invalid : Acceptable;
    }

private:
    int m_limit;
};

// Bounds what `edit` takes to `limit` characters.
inline void Bound(QLineEdit* edit, int limit) {
    auto* bound = dynamic_cast<CharacterLimit*>(const_cast<QValidator*>(edit->validator()));
    if (!bound) {
        bound = new CharacterLimit(limit, edit);
        edit->setValidator(bound);
    }
    bound->SetLimit(limit);
    // The validator alone bounds: one character (a flag, a family emoji) can take many units, and a
    // length in units would cut it first.
    edit->setMaxLength(32767);
}

// Shows `text` in `edit` whole, bounding what is typed by `limit`: a longer name an earlier version
// stored stays as it is (a field cut to its limit would store the cut name back).
inline void SetBoundedText(QLineEdit* edit, const QString& text, int limit) {
    Bound(edit, std::max(limit, CharacterCount(text)));
    edit->setText(text);
}

} // namespace fieldlength
