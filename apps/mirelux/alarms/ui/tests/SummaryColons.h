// Where a summary's colons stand on screen: the x of the colon after each line's tabs.
#pragma once

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <map>

// Colon x -> the first line whose colon stands there; one entry when they all line up.
inline std::map<int, QString> SummaryColonColumns(const QTextEdit& edit) {
    std::map<int, QString> columns;
    for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next()) {
        const qsizetype tab = b.text().indexOf(QLatin1Char('\t'));
        if (tab < 0)
            continue;
        QTextCursor at(b);
        at.setPosition(b.position() + int(b.text().indexOf(QLatin1Char(':'), tab)));
        columns.emplace(edit.cursorRect(at).left(), b.text());
    }
    return columns;
}
