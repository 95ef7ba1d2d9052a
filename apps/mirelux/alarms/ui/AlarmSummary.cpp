/*
 * Turns one alarm record into plain text and lays that text out in a text edit. MakeSummaryText
 * only appends, so the order of its statements is the order of the sections on screen. ShowSummary
 * knows nothing of the record: the two meet in the tab characters between a label and its colon.
 * Labels are loaded by number and vary in width, so the column is measured in the edit's own font
 * when the text is shown.
 */
#include "alarms/ui/AlarmSummary.h"

#include "framework/util/UtilManager.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace {

QString T(unsigned id) {
    return CUtilManager::GetInstance().LoadLangString(id);
}

// The record's strings are taken as UTF-8.
QString S(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

QString MakeSummaryText(const _alarm_schedule_info_& a) {
    QString s;
    s += QStringLiteral("[ %1 %2 %3 ]\r\n\r\n").arg(T(50308), T(50284), T(50258));
    s += QStringLiteral("[ %1 ]\r\n").arg(T(50207));
    // Strings passed together in one arg call are put in at a single pass, so a "%1" typed into an
    // alarm's name stays as it is. A chained call would search the inserted name again.
    s += QStringLiteral(" - %1\t\t: %2\r\n").arg(T(50186), S(a.ALARM_ALIAS));
    s += QStringLiteral(" - %1 (ms)\t: %2\r\n").arg(T(50264)).arg(a.THRESHOLD_TIME);
    s += QStringLiteral(" - %1 (ms)\t: %2\r\n").arg(T(50265)).arg(a.DELAY_TIME);
    s += QStringLiteral(" - %1 (ms)\t: %2\r\n\r\n").arg(T(50266)).arg(a.INTERVAL_TIME);
    // Conditions count from 1 in list order, matching the combination text further down: the
    // second entry is [C2] there. Entries must not be null.
    int n = 1;
    for (const auto& c : a.m_vecCondition) {
        s += QStringLiteral("[ %1 %2 ]\r\n").arg(T(50316)).arg(n++);
        s += QStringLiteral(" - %1 %2\t: %3\r\n").arg(T(50230), T(50237), S(c->ROI_NAME));
        s += QStringLiteral(" - %1\t\t: %2\r\n").arg(T(50268), c->GetTargetText());
        s += QStringLiteral(" - %1\t\t: %2\r\n").arg(T(50269), c->GetTypeText());
        s += QStringLiteral(" - %1\t\t: %2\r\n\r\n").arg(T(50317), c->GetRangeText());
    }
    s += QStringLiteral("- %1\t: %2\r\n\r\n").arg(T(50254), S(a.ALARM_ROI_COMBAINATION));
    // Type 2 leaves out the whole section, type 1 adds the date range and pattern, and other types
    // show their name alone.
    if (a.SCHEDULE_TYPE != 2) {
        s += QStringLiteral("[ %1 ]\r\n").arg(T(50284));
        s += QStringLiteral(" - %1\t\t: %2\r\n").arg(T(50269), a.GetScheduleTypeText());
        if (a.SCHEDULE_TYPE == 1) {
            s += QStringLiteral(" - %1\t: %2\r\n").arg(T(50286), a.GetDateRangeText());
            s += QStringLiteral(" - %1 %2\t: %3\r\n").arg(T(50287), T(50269), a.GetPatternTypeText());
            if (a.PATTERN_TYPE != 0)
                s += QStringLiteral(" - %1 %2\t: %3\r\n").arg(T(50287), T(50288), a.GetPatternTimeText());
            s += QStringLiteral(" - %1\t: %2\r\n\r\n").arg(T(50289), a.GetDayOfWeekText());
        }
    }
    s += QStringLiteral("[ %1 ]\r\n").arg(T(50318));
    s += QStringLiteral(" - %1 %2\t: %3\r\n").arg(T(50230), T(50237), T(a.ROI_NAME_EMPHASIS ? 50228 : 50229));
    // Red is the low byte: 0x0080FF gives RGB(255, 128, 0). The top byte is ignored.
    const std::uint32_t c = a.EMPHASIS_COLOR;
    s += QStringLiteral(" - %1\t\t: RGB(%2, %3, %4)\r\n")
             .arg(T(50196))
             .arg(c & 0xFF)
             .arg((c >> 8) & 0xFF)
             .arg((c >> 16) & 0xFF);
    if (!a.FILL_ROI)
        s += QStringLiteral(" - %1\t: %2\r\n\r\n").arg(T(50303)).arg(a.LINE_WIDTH);
    else
        s += QStringLiteral(" - %1\t: %2\r\n\r\n").arg(T(50302), QString::asprintf("%.1f", double(a.FILL_ALPHA)));
    // Repeats each flag tested inside, so the heading appears only with a line below it. A new
    // output needs adding in both places.
    if (a.OUTPUT_SOUND_ENABLE || a.OUTPUT_DIGITAL_1 || a.OUTPUT_DIGITAL_2 || a.OUTPUT_CSV_ENABLE ||
        a.OUTPUT_ROI_CSV_ENABLE || a.OUTPUT_STAT_ROI_CSV_ENABLE || a.OUTPUT_IMG_ENABLE || a.OUTPUT_RECORDING_ENABLE) {
        s += QStringLiteral("[ %1 ]\r\n").arg(T(50304));
        if (a.OUTPUT_SOUND_ENABLE) {
            s += QStringLiteral(" - %1\t\t: On\r\n").arg(T(50305));
            s += QStringLiteral("   %1\t: %2\r\n").arg(T(50306), S(a.OUTPUT_SOUND_FILE_PATH));
        }
        if (a.OUTPUT_DIGITAL_1)
            s += QStringLiteral(" - %1 1\t: On\r\n").arg(T(50307));
        if (a.OUTPUT_DIGITAL_2)
            s += QStringLiteral(" - %1 2\t: On\r\n").arg(T(50307));
        if (a.OUTPUT_CSV_ENABLE)
            s += QStringLiteral(" - %1\t\t: On\r\n").arg(T(50312));
        if (a.OUTPUT_ROI_CSV_ENABLE)
            s += QStringLiteral(" - %1\t: On\r\n").arg(T(50311));
        if (a.OUTPUT_STAT_ROI_CSV_ENABLE)
            s += QStringLiteral(" - %1\t: On\r\n").arg(T(50313));
        if (a.OUTPUT_IMG_ENABLE)
            s += QStringLiteral(" - %1\t\t: On\r\n").arg(T(50310));
        if (a.OUTPUT_RECORDING_ENABLE)
            s += QStringLiteral(" - %1\t: On\r\n").arg(T(50314));
    }
    return s;
}

void ShowSummary(QTextEdit* edit, const QString& text) {
    // Must come first, as it replaces the document; each CR LF ends a block, so a block below is
    // one line.
    edit->setPlainText(text);
    QTextDocument* doc = edit->document();
    const QFontMetricsF fm(edit->font());
    qreal column = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const qsizetype tab = b.text().indexOf(QLatin1Char('\t'));
        // Headings and blank lines have no tab and don't widen the column.
        if (tab > 0)
            column = std::max(column, fm.horizontalAdvance(b.text().left(tab)));
    }
    // The gap also keeps the earlier stop of a two-tab line right of the widest label; text that
    // had passed a stop would skip it.
    column += 2 * fm.horizontalAdvance(QLatin1Char(' '));
    QTextCursor cursor(doc);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QString line = b.text();
        const qsizetype first = line.indexOf(QLatin1Char('\t'));
        if (first < 0)
            continue;
        qsizetype tabs = 0;
        while (first + tabs < line.size() && line[first + tabs] == QLatin1Char('\t'))
            ++tabs;
        // The last tab of the run stops at the column, any before it just short of it.
        QList<QTextOption::Tab> stops;
        // With the column at 120, one tab stops at 120 and two stop at 119 and 120, so both colons
        // start at 120.
        for (qsizetype i = tabs - 1; i >= 0; --i)
            stops.push_back(QTextOption::Tab(column - qreal(i), QTextOption::LeftTab));
        // Starts from the block's own format because setBlockFormat replaces all of it.
        QTextBlockFormat format = b.blockFormat();
        format.setTabPositions(stops);
        cursor.setPosition(b.position());
        cursor.setBlockFormat(format);
    }
    edit->moveCursor(QTextCursor::Start);
}
