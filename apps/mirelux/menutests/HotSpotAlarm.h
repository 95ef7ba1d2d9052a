// An alarm added as a user adds it: alarms on with the caption's button, Display -> "Alarm list",
// its Add button, and the wizard page by page with keys and clicks.
#pragma once

#include "livekit/ConditionPageDriver.h"
#include "livekit/ScreenCommandsRig.h"
#include "livekit/ScreenMenus.h"

#include "alarms/ui/AlarmSchedulePropertyPage4.h"
#include "alarms/ui/AlarmSchedulePropertySheet.h"
#include "framework/util/UtilManager.h"
#include "resources/abi/CommandIds.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace menutest {

// The wizard the list's Add button runs modally, once it shows.
inline CAlarmSchedulePropertySheet* ShownWizard() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* sheet = qobject_cast<CAlarmSchedulePropertySheet*>(w); sheet && sheet->isVisible())
            return sheet;
    return nullptr;
}

inline QPushButton* ButtonNamed(QWidget* dialog, const QString& start) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->isVisible() && b->text().startsWith(start))
            return b;
    return nullptr;
}

// "Hot spot": the whole-frame ROI's maximum at 60 degC or more, no schedule, the outputs that
// `outputs` clicks on the output page. The rig's database needs its SEQUENCE_INFO row.
inline void AddHotSpotAlarm(livetest::CommandRig& rig,
                            const std::function<void(CAlarmSchedulePropertyPage4&)>& outputs) {
    using namespace std::chrono_literals;
    CCameraViewDlg& s = *rig.Screen(0);
    const auto key = [](QWidget* to, Qt::Key k) { QTest::keyClick(to, k); };
    qvtest::Click(&s, s.CaptionButtons().GetButton(1)->m_rect.center());
    ASSERT_EQ(rig.Manager().GetOption(0)->m_bAlarm.load(), 1);
    ASSERT_NE(OpenCaptionMenu(s, kDisplayMenu), nullptr);
    ASSERT_TRUE(Choose(QStringLiteral("Alarm list")));
    ASSERT_TRUE(qvtest::PumpUntil([&] { return s.AlarmListDialog() && s.AlarmListDialog()->isVisible(); }, 5s));
    EXPECT_FALSE(s.Commands().State(cmd::AlarmList).enabled);
    QPushButton* add = ButtonNamed(s.AlarmListDialog(), CUtilManager::GetInstance().LoadLangString(50255));
    ASSERT_NE(add, nullptr);

    bool finished = false;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        CAlarmSchedulePropertySheet* sheet = ShownWizard();
        if (!sheet)
            return;
        driver.stop();
        auto* page1 = sheet->Page1();
        QTest::keyClicks(page1->m_editAlias, QStringLiteral("Hot spot"));
        key(page1->m_editAlias, Qt::Key_Return);
        key(page1->m_editThreshold, Qt::Key_N);
        ASSERT_EQ(sheet->currentId(), 1);
        CAlarmSchedulePropertyPage2& page2 = *alarmtest::Page2(*sheet);
        qvtest::Click(page2.m_btnAdd, page2.m_btnAdd->rect().center());
        ASSERT_TRUE(alarmtest::Choose(page2, 0, 1, "Image"));
        ASSERT_TRUE(alarmtest::Choose(page2, 0, 2, CUtilManager::GetInstance().LoadLangString(50242)));
        alarmtest::Type(page2, 0, 4, "60");
        key(sheet->currentPage(), Qt::Key_N);
        ASSERT_EQ(sheet->currentId(), 2);
        key(sheet->currentPage(), Qt::Key_N);
        ASSERT_EQ(sheet->currentId(), 3);
        outputs(*static_cast<CAlarmSchedulePropertyPage4*>(sheet->currentPage()));
        key(sheet->currentPage(), Qt::Key_N);
        ASSERT_EQ(sheet->currentId(), 4);
        key(sheet->currentPage(), Qt::Key_F);
        finished = true;
    });
    driver.start();
    qvtest::Click(add, add->rect().center());
    driver.stop();
    ASSERT_TRUE(finished);
}

} // namespace menutest
