// How long the names users type may be. The database's TEXT columns take any length; these bound
// what a field accepts so that a name shows whole in its lists and, where it becomes part of a file
// name (camera alias, alarm alias, ROI name together), the file name of plain letters stays within
// the file systems' 255 bytes without being cut.
#pragma once

#include <QLineEdit>
#include <QString>
#include <QStringView>
#include <QValidator>

#include <algorithm>

namespace fieldlength {

inline constexpr int kGroupName = 64;
inline constexpr int kCameraAlias = 60;
inline constexpr int kAlarmAlias = 60;
inline constexpr int kROIName = 60;

// Characters as a user counts them: a surrogate pair (an emoji) is one, so a limit never splits it.
inline int CharacterCount(QStringView text) {
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++n)
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    return n;
}

// The first `limit` characters of `text`, a pair kept whole or not at all.
inline QString CutToCharacters(const QString& text, int limit) {
    qsizetype i = 0;
    for (int n = 0; n < limit && i < text.size(); ++n)
        i += text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
    return text.left(i);
}

// Bounds a field by whole characters. What goes past the limit is dropped just before the cursor,
// where it was typed or pasted, one character at a time: half of a pair is never kept.
class CharacterLimit : public QValidator {
public:
    CharacterLimit(int limit, QObject* parent) : QValidator(parent), m_limit(limit) {}
    void SetLimit(int limit) { m_limit = limit; }
    [[nodiscard]] int Limit() const { return m_limit; }
    State validate(QString& input, int& pos) const override {
        int over = CharacterCount(input) - m_limit;
        while (over > 0 && pos > 0) {
            const int width = pos >= 2 && input[pos - 1].isLowSurrogate() && input[pos - 2].isHighSurrogate() ? 2 : 1;
            input.remove(pos - width, width);
            pos -= width;
            --over;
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
    // Two units hold any character: the length in units never cuts before the validator does.
    edit->setMaxLength(2 * limit);
}

// Shows `text` in `edit` whole, bounding what is typed by `limit`: a longer name an earlier version
// stored stays as it is (a field cut to its limit would store the cut name back).
inline void SetBoundedText(QLineEdit* edit, const QString& text, int limit) {
    Bound(edit, std::max(limit, CharacterCount(text)));
    edit->setText(text);
}

} // namespace fieldlength
