// The alarm wizard's fourth page: the alarm's look on the screen (name emphasis, colour, fill or
// outline width) and its actions (sound with a test player, digital outputs, files, recording).
#pragma once

#include "alarms/ui/AlarmSchedulePropertySheet.h"

#include "common/SerialQueue.h"
#include "platform/ui/Message.h"

#include <cstdint>
#include <memory>
#include <string>

class CBCGPGroupEx;
class CStaticEx;
class ColorButton;
class QAbstractButton;
class QLineEdit;
class QPushButton;

namespace platform::ui {
class SpinButton;
}

class CAlarmSchedulePropertyPage4 final : public CAlarmWizardPage {
    Q_OBJECT
public:
    explicit CAlarmSchedulePropertyPage4(CAlarmSchedulePropertySheet& sheet);
    // A test sound still playing when the wizard goes away is stopped.
    ~CAlarmSchedulePropertyPage4() override;

    void initializePage() override;
    bool validatePage() override;
    void OnSetActive() override;
    bool OnKey(QKeyEvent* ev, QObject* target) override;

    void FillFromRecord();
    void StoreToRecord();
    // The colour a new record's alarm takes: from the first condition's ROI.
    [[nodiscard]] QColor DefaultEmphasisColor() const;

    void OnFillCheck();
    void OnSoundCheck();
    void OnTestPlay();
    // The spins' steps; they never move themselves.
    void OnAlphaDelta(int delta);
    void OnWidthDelta(int delta);
    void StopTestSound();

    // A file chosen in the file dialog is checked on the page's worker, so the window goes on while the
    // file is read; the edit takes it, or the user hears why not, when the check ends.
    void CheckChosenSoundFile(const QString& path);
    [[nodiscard]] bool IsCheckingSoundFile() const { return m_nChecksRunning > 0; }

    // A test sound was asked for and has not been stopped; the button shows it playing only while
    // it is heard.
    [[nodiscard]] bool IsTestPlaying() const { return m_bTestPlaying != 0; }
    [[nodiscard]] bool IsTestHeard() const { return m_bTestHeard; }
    [[nodiscard]] std::uint32_t TestDeviceID() const { return m_nTestDeviceID; }

    CBCGPGroupEx* m_grpLook;
    QAbstractButton* m_chkEmphasis;
    CStaticEx* m_lblColor;
    ColorButton* m_btnColor;
    QAbstractButton* m_chkFill;
    CStaticEx* m_lblAlpha;
    QLineEdit* m_editAlpha;
    platform::ui::SpinButton* m_spinAlpha;
    CStaticEx* m_lblWidth;
    QLineEdit* m_editWidth;
    platform::ui::SpinButton* m_spinWidth;
    CBCGPGroupEx* m_grpOutput;
    CBCGPGroupEx* m_grpSound;
    QAbstractButton* m_chkSound;
    CStaticEx* m_lblSoundFile;
    QLineEdit* m_editSoundFile;
    QPushButton* m_btnTestPlay;
    CBCGPGroupEx* m_grpDigital;
    QAbstractButton* m_chkDigital1;
    QAbstractButton* m_chkDigital2;
    CBCGPGroupEx* m_grpFiles;
    QAbstractButton* m_chkImage;
    QAbstractButton* m_chkROICSV;
    QAbstractButton* m_chkCSV;
    QAbstractButton* m_chkStatROICSV;
    CBCGPGroupEx* m_grpRecording;
    QAbstractButton* m_chkRecording;

protected:
    void resizeEvent(QResizeEvent* ev) override;

private:
    platform::ui::LRESULT OnMciNotify(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam);
    void BrowseSoundFile();
    void ApplyThemeColours();
    void SetColorPalette();
    // False, after telling the user why, when the file cannot be played.
    bool CheckSoundFile(const QString& path);
    // Tells why `path` was refused (`reason` not empty).
    void RefuseSoundFile(const QString& path, const std::string& reason);
    void OnSoundFileChecked(std::uint64_t check, const QString& path, const std::string& reason);

    std::shared_ptr<platform::ui::MessageInbox> m_inbox;
    std::uint8_t m_bTestPlaying = 0;
    std::uint32_t m_nTestDeviceID = 0;
    bool m_bTestHeard = false;
    bool m_bColorTaken = false;
    // Checks of chosen files, one after the other; the newest one asked for is the one that counts.
    CSerialQueue m_soundChecks{"SoundFileCheck"};
    std::uint64_t m_nSoundCheck = 0;
    int m_nChecksRunning = 0;
};
