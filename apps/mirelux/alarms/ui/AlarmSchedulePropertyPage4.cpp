// The alarm wizard's look and actions page.
#include "alarms/ui/AlarmSchedulePropertyPage4.h"

#include "model/alarms/AlarmRows.h"
#include "alarms/ui/AlarmWizardLook.h"

#include "analysis/roi/VantorROI.h"
#include "model/camdata/CameraDataInfo.h"
#include "model/camdata/ImageDataInfo.h"
#include "common/DebugTrace.h"
#include "framework/controls/BCGPGroupEx.h"
#include "framework/controls/ColorButton.h"
#include "framework/controls/StaticEx.h"
#include "platform/ui/SpinButton.h"
#include "framework/util/UtilManager.h"
#include "framework/wizard/NamedColors.h"
#include "platform/ui/FileDialogColumns.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

#include <charconv>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace {

// Edits how an alarm is drawn and what it puts out: colour, fill or line width, sound, digital
// outputs, files and recording. initializePage loads the record through FillFromRecord, and
// nothing is written back until validatePage accepts the page and calls StoreToRecord. A browsed
// sound file is checked in the background and reaches the edit only through OnSoundFileChecked.
// The test sound is one small state machine over m_bTestPlaying, m_bTestHeard and m_nTestDeviceID:
// OnTestPlay starts it, OnMciNotify follows and repeats it, and StopTestSound ends it from
// wherever the page is left.
QString Text(unsigned id) {
    return CUtilManager::GetInstance().LoadLangString(id);
}

QString Label(unsigned id) {
    return QStringLiteral("%1 :").arg(Text(id));
}

constexpr unsigned kTextSoundCannotPlay = 50373;
constexpr unsigned kTextSoundChecking = 50441;

const QString kPlayCaption = QStringLiteral("\u25B6");
const QString kStopCaption = QStringLiteral("\u25A0");

// A decimal number with a dot whatever the locale; 0 when the text holds none.
template <class T>
T ParseNumber(const QString& text) {
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are removed before
    // it runs.
    const std::string s = text.trimmed().toStdString();
    T value{};
    const char* first = s.data();
    if (!s.empty() && s.front() == '+')
        ++first;
    // The error code is not needed: parsing stops at the first character that does not fit, and a
    // failure leaves value at 0. "0.5x" gives 0.5; "abc", an empty text or a number too large for
    // T gives 0.
    std::from_chars(first, s.data() + s.size(), value);
    return value;
}

// One step up (delta zero or positive) or down; at or below `low` it is `low`, above `high` `high`.
template <class T>
T StepWithin(T value, int delta, T step, T low, T high) {
    // With step and low at 0.1 and high at 1.0, a step down from 0.1 reaches 0 and returns 0.1,
    // and a step up from 1.0 reaches 1.1 and returns 1.0. Text that parsed as 0 steps to the lower
    // limit in either direction.
    value = delta >= 0 ? value + step : value - step;
    if (value <= low)
        return low;
    return value > high ? high : value;
}

COLORREF RefOf(const QColor& c) {
    return COLORREF(ToColorRef(c));
}

} // namespace

CAlarmSchedulePropertyPage4::CAlarmSchedulePropertyPage4(CAlarmSchedulePropertySheet& sheet)
    : CAlarmWizardPage(sheet, 4, 50065), m_inbox(std::make_shared<platform::ui::MessageInbox>()) {
    const auto label = [this](const char* id, const QString& text) { return NewWizardLabel(this, id, text); };
    const auto group = [this](const char* id, unsigned text) { return NewWizardGroup(this, id, text); };
    const auto check = [this](const char* id, const QString& text) { return NewImageCheckButton(this, id, text); };
    const auto edit = [this](const char* id) { return NewWizardControl<QLineEdit>(this, id); };
    const auto spin = [this](const char* id) { return NewWizardControl<platform::ui::SpinButton>(this, id); };
    // Groups first: the controls they frame lie above them.
    m_grpLook = group("352", 50298);
    m_grpOutput = group("354", 50304);
    m_grpSound = group("355", 50305);
    m_grpDigital = group("356", 50307);
    m_grpFiles = group("357", 50309);
    m_grpRecording = group("358", 50314);

    m_chkEmphasis = check("5001", Text(50299));
    m_lblColor = label("5023", Label(50300));
    m_btnColor = NewWizardControl<ColorButton>(this, "5010");
    m_chkFill = check("5002", Text(50301));
    m_lblAlpha = label("5024", Label(50302));
    m_editAlpha = edit("5017");
    m_spinAlpha = spin("321");
    m_lblWidth = label("5025", Label(50303));
    m_editWidth = edit("5018");
    m_spinWidth = spin("322");
    m_chkSound = check("5003", Text(50324));
    m_lblSoundFile = label("337", Label(50306));
    m_editSoundFile = edit("5019");
    // This button is made directly and not by the helpers, so its object name is set by hand on
    // the next line.
    m_btnTestPlay = new QPushButton(kPlayCaption, this);
    m_btnTestPlay->setObjectName("5011");
    m_chkDigital1 = check("5004", QStringLiteral("%1 1").arg(Text(50308)));
    m_chkDigital2 = check("5005", QStringLiteral("%1 2").arg(Text(50308)));
    m_chkImage = check("5006", Text(50310));
    m_chkROICSV = check("5007", Text(50311));
    m_chkCSV = check("5008", Text(50312));
    m_chkStatROICSV = check("5009", Text(50313));
    m_chkRecording = check("5012", Text(50315));

    connect(m_chkFill, &QAbstractButton::clicked, this, &CAlarmSchedulePropertyPage4::OnFillCheck);
    connect(m_chkSound, &QAbstractButton::clicked, this, &CAlarmSchedulePropertyPage4::OnSoundCheck);
    connect(m_btnTestPlay, &QPushButton::clicked, this, &CAlarmSchedulePropertyPage4::OnTestPlay);
    // The first argument is ignored: the number shown in the edit is what gets stepped, and only
    // the sign of delta matters.
    m_spinAlpha->m_onDeltaPos = [this](int, int delta) {
        OnAlphaDelta(delta);
        return true;
    };
    m_spinWidth->m_onDeltaPos = [this](int, int delta) {
        OnWidthDelta(delta);
        return true;
    };
    // PlaySoundFile is given this inbox, and the notices about the test sound come back through it
    // to OnMciNotify.
    m_inbox->on(platform::ui::kMmMciNotify,
                [this](platform::ui::WPARAM w, platform::ui::LPARAM l) { return OnMciNotify(w, l); });
    // Back, Cancel, Finish and the owner's end all leave this page: the test sound ends with it.
    connect(&sheet, &QWizard::currentIdChanged, this, [this] {
        if (m_sheet.currentPage() != this)
            StopTestSound();
    });
    // Closing the dialog need not change the current page, so the signal above would not cover it.
    // StopTestSound does nothing when no sound plays, so being called by both does no harm.
    connect(&sheet, &QDialog::finished, this, &CAlarmSchedulePropertyPage4::StopTestSound);
}

CAlarmSchedulePropertyPage4::~CAlarmSchedulePropertyPage4() {
    // A check under way reads a bounded head of its file: waited for, its answer dropped with the page.
    m_soundChecks.Stop();
    // This changes the button's caption, which still works here because QWidget deletes its
    // children only after this destructor body has run.
    StopTestSound();
}

// Every box starts clear except the name emphasis; FillFromRecord then replaces these states with
// the record's.
void CAlarmSchedulePropertyPage4::initializePage() {
    const bool images = CUtilManager::GetInstance().HasResourceDLL();
    for (QAbstractButton* b : {m_chkEmphasis, m_chkFill, m_chkSound, m_chkDigital1, m_chkDigital2, m_chkImage,
                               m_chkROICSV, m_chkCSV, m_chkStatROICSV, m_chkRecording}) {
        const bool initial = b == m_chkEmphasis;
        if (images)
            SetImageCheck(b, initial);
        else
            b->setChecked(initial);
    }
    SetColorPalette();
    ApplyThemeColours();
    m_spinAlpha->SetRange(1, 10);
    m_spinWidth->SetRange(1, 10);
    // The two numbers change only through the spin buttons, so the user cannot type text that does
    // not parse or lies out of range.
    m_editAlpha->setReadOnly(true);
    m_editWidth->setReadOnly(true);

    QAction* browse =
        m_editSoundFile->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    browse->setObjectName("browse");
    connect(browse, &QAction::triggered, this, &CAlarmSchedulePropertyPage4::BrowseSoundFile);

    // FillFromRecord sets the sound box with setChecked, which does not emit clicked, so
    // OnSoundCheck will not run and the two controls get their state here.
    m_editSoundFile->setEnabled(m_pRecord->OUTPUT_SOUND_ENABLE);
    m_btnTestPlay->setEnabled(m_pRecord->OUTPUT_SOUND_ENABLE);
    FillFromRecord();
}

void CAlarmSchedulePropertyPage4::SetColorPalette() {
    m_btnColor->m_strOtherLabel = Text(50197);
    m_btnColor->SetPalette(NamedPalette(), 14);
}

void CAlarmSchedulePropertyPage4::ApplyThemeColours() {
    TintWizardGroup(m_grpLook, 15, 5);
    TintWizardGroup(m_grpOutput, 15, 5);
    for (CBCGPGroupEx* g : {m_grpSound, m_grpDigital, m_grpFiles, m_grpRecording})
        TintWizardGroup(g, 20, 15);
    const COLORREF text = RefOf(palette().color(QPalette::WindowText));
    for (CStaticEx* l : {m_lblColor, m_lblAlpha, m_lblWidth, m_lblSoundFile}) {
        l->m_clrText = text;
        l->m_bTransparent = true;
    }
}

// Gives the inverse of the first condition's ROI colour so that the emphasis stands out from it:
// yellow (255, 255, 0) gives blue (0, 0, 255). Without a usable ROI the answer is red.
QColor CAlarmSchedulePropertyPage4::DefaultEmphasisColor() const {
    const QColor red(255, 0, 0);
    if (m_pRecord->m_vecCondition.empty() || !m_pRecord->m_vecCondition.front())
        return red;
    const int idx = m_pRecord->m_vecCondition.front()->ROI_INDEX;
    CCameraDataInfo* camera = m_sheet.Camera();
    // The camera is tested here because the next step calls it when the sheet has no ROI object.
    // The index must also lie in 0 to kRoiCount - 1 before it reaches the m_roi array.
    if (idx < 0 || idx >= kRoiCount || !camera)
        return red;
    const int frameIdx = m_sheet.ROI() ? m_sheet.ROI()->GetFrameROIIdx() : camera->GetFrameROIIdx();
    if (idx == frameIdx)
        return red;
    // roi below is a reference into what records gives access to, so records has to stay in scope
    // until the colour has been read.
    const CCameraDataInfo::ReadRecords records(*camera);
    const _roi_stats_info_& roi = records.Stream().m_roi[std::size_t(idx)];
    if (!roi.m_bUsed)
        return red;
    const QColor c = ColorFromRef(roi.ROI_COLOR);
    return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue());
}

void CAlarmSchedulePropertyPage4::FillFromRecord() {
    const _alarm_schedule_info_& r = *m_pRecord;
    m_chkEmphasis->setChecked(r.ROI_NAME_EMPHASIS);
    // A new record takes its colour from the first condition's ROI, once.
    if (r.EMPHASIS_COLOR == 0xFFFFFFFFu) {
        if (!m_bColorTaken)
            m_btnColor->SetColor(DefaultEmphasisColor());
    } else {
        m_btnColor->SetColor(ColorFromRef(r.EMPHASIS_COLOR));
    }
    // Set on every fill, so a later fill of a still unsaved record keeps the colour the user has
    // picked instead of working out the default again.
    m_bColorTaken = true;
    m_chkFill->setChecked(r.FILL_ROI);
    // setChecked does not emit clicked, so the handler is called directly to enable the alpha or
    // the width controls.
    OnFillCheck();
    m_editAlpha->setText(QString::fromStdString(AlarmFixedText(r.FILL_ALPHA, 1)));
    m_editWidth->setText(QString::number(r.LINE_WIDTH));
    m_chkSound->setChecked(r.OUTPUT_SOUND_ENABLE);
    // StoreToRecord empties the path when sound is off, so there is a path to show only when it is
    // on.
    if (r.OUTPUT_SOUND_ENABLE)
        m_editSoundFile->setText(QString::fromStdString(r.OUTPUT_SOUND_FILE_PATH));
    m_chkDigital1->setChecked(r.OUTPUT_DIGITAL_1);
    m_chkDigital2->setChecked(r.OUTPUT_DIGITAL_2);
    m_chkImage->setChecked(r.OUTPUT_IMG_ENABLE);
    m_chkROICSV->setChecked(r.OUTPUT_ROI_CSV_ENABLE);
    m_chkCSV->setChecked(r.OUTPUT_CSV_ENABLE);
    m_chkStatROICSV->setChecked(r.OUTPUT_STAT_ROI_CSV_ENABLE);
    m_chkRecording->setChecked(r.OUTPUT_RECORDING_ENABLE);
}

// Copies every control to the record without checking anything; validatePage must have accepted
// the values first.
void CAlarmSchedulePropertyPage4::StoreToRecord() {
    _alarm_schedule_info_& r = *m_pRecord;
    r.ROI_NAME_EMPHASIS = m_chkEmphasis->isChecked();
    r.FILL_ROI = m_chkFill->isChecked();
    r.OUTPUT_SOUND_ENABLE = m_chkSound->isChecked();
    r.OUTPUT_DIGITAL_1 = m_chkDigital1->isChecked();
    r.OUTPUT_DIGITAL_2 = m_chkDigital2->isChecked();
    r.OUTPUT_IMG_ENABLE = m_chkImage->isChecked();
    r.OUTPUT_ROI_CSV_ENABLE = m_chkROICSV->isChecked();
    r.OUTPUT_CSV_ENABLE = m_chkCSV->isChecked();
    r.OUTPUT_STAT_ROI_CSV_ENABLE = m_chkStatROICSV->isChecked();
    r.OUTPUT_RECORDING_ENABLE = m_chkRecording->isChecked();
    // This replaces the "not chosen" mark, so from the first store on the record has a colour of
    // its own, even if the user never touched the button.
    r.EMPHASIS_COLOR = RefOf(m_btnColor->GetColor());
    // Both numbers are stored, whichever of them the fill rule disabled.
    r.FILL_ALPHA = ParseNumber<float>(m_editAlpha->text());
    // The lower bound of 0 comes before the cast: -1 turned into an unsigned number would become
    // 4294967295.
    r.LINE_WIDTH = std::uint32_t(std::max(0, ParseNumber<int>(m_editWidth->text())));
    r.OUTPUT_SOUND_FILE_PATH = r.OUTPUT_SOUND_ENABLE ? m_editSoundFile->text().toStdString() : std::string();
}

// Alpha belongs to a filled ROI and width to an outlined one, so exactly one of the two pairs is
// enabled.
void CAlarmSchedulePropertyPage4::OnFillCheck() {
    const bool fill = m_chkFill->isChecked();
    m_editAlpha->setEnabled(fill);
    m_spinAlpha->setEnabled(fill);
    m_editWidth->setEnabled(!fill);
    m_spinWidth->setEnabled(!fill);
}

void CAlarmSchedulePropertyPage4::OnSoundCheck() {
    const bool on = m_chkSound->isChecked();
    m_editSoundFile->setEnabled(on);
    m_btnTestPlay->setEnabled(on);
}

// The value lives only in the edit's text: each step parses it, moves it by 0.1 and writes it
// back. From 0.9 a step up gives 1.0, where further steps stay.
void CAlarmSchedulePropertyPage4::OnAlphaDelta(int delta) {
    const float value = StepWithin(ParseNumber<float>(m_editAlpha->text()), delta, 0.1f, 0.1f, 1.0f);
    m_editAlpha->setText(QString::fromStdString(AlarmFixedText(value, 1)));
}

void CAlarmSchedulePropertyPage4::OnWidthDelta(int delta) {
    m_editWidth->setText(QString::number(StepWithin(ParseNumber<int>(m_editWidth->text()), delta, 1, 1, 10)));
}

// The button is a toggle: a click while the test sound runs stops it, and any other click checks
// the file and starts it.
void CAlarmSchedulePropertyPage4::OnTestPlay() {
    if (m_bTestPlaying) {
        StopTestSound();
        return;
    }
    const QString path = m_editSoundFile->text();
    // The edit can also be typed into, so the path may be empty or name a file that does not
    // exist.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        m_sheet.ShowMessage(50032);
        return;
    }
    // The file may have changed since it was chosen.
    if (!CheckSoundFile(path))
        return;
    m_nTestDeviceID = CUtilManager::GetInstance().PlaySoundFile(path, QStringLiteral("TestPlay"), m_inbox);
    // 0 means that no device was opened. m_bTestPlaying stays clear, so the next click tries to
    // play again instead of stopping.
    if (m_nTestDeviceID == 0) {
        DebugTrace("[ %d ] AlmSked I[%d], S[%d] - WizardUI [ 4 / 5 ] Test sound cannot play.", m_sheet.ScreenIdx(),
                   m_pRecord->ALARM_IDX, int(m_pRecord->m_nSeq.load()));
        return;
    }
    // The button says "stop" once the sound service tells that the sound is heard.
    m_bTestPlaying = 1;
}

// May be called at any time and any number of times: page change, dialog end, validation and the
// destructor all use it, and without a running test it returns at once.
void CAlarmSchedulePropertyPage4::StopTestSound() {
    if (!m_bTestPlaying)
        return;
    // Cleared before StopSound, so a notice about this sound that arrives from now on is ignored
    // by OnMciNotify.
    m_bTestPlaying = 0;
    m_bTestHeard = false;
    // The ID is 0 when a repeat could not be started; then there is no device left to stop and
    // only the state and the caption are reset.
    if (m_nTestDeviceID != 0)
        CUtilManager::GetInstance().StopSound(m_nTestDeviceID);
    m_nTestDeviceID = 0;
    m_btnTestPlay->setText(kPlayCaption);
}

// wParam tells what happened and lParam which device it concerns. A sound played to its end is
// started again, so the test loops until the user stops it, it fails or the page is left.
platform::ui::LRESULT CAlarmSchedulePropertyPage4::OnMciNotify(platform::ui::WPARAM wParam,
                                                               platform::ui::LPARAM lParam) {
    const auto id = SoundId(lParam);
    // Only the sound now playing is followed.
    if (!m_bTestPlaying || id != m_nTestDeviceID)
        return 0;
    switch (wParam) {
    case CUtilManager::kSoundStarted:
        m_bTestHeard = true;
        m_btnTestPlay->setText(kStopCaption);
        return 0;
    // Only this case leaves the switch and reaches the repeat below; the others return from inside
    // it.
    case CUtilManager::kSoundPlayedToEnd: break;
    case CUtilManager::kSoundFailed: StopTestSound(); return 0;
    default: return 0;
    }
    // A sound that ended without being heard would only end again.
    if (!m_bTestHeard) {
        StopTestSound();
        return 0;
    }
    CUtilManager& util = CUtilManager::GetInstance();
    // The finished device is closed before a new one is opened, so the rounds do not pile up
    // devices.
    util.StopSound(id);
    // The sound service has no seek: the next round plays from a new device.
    m_nTestDeviceID = util.PlaySoundFile(m_editSoundFile->text(), QStringLiteral("TestPlay"), m_inbox);
    // The new ID has already replaced the old one, so StopTestSound finds 0 and resets the button
    // without stopping the old device a second time.
    if (m_nTestDeviceID == 0) {
        DebugTrace("[ %d ] AlmSked I[%d], S[%d] - WizardUI [ 4 / 5 ] Test sound cannot play again.",
                   m_sheet.ScreenIdx(), m_pRecord->ALARM_IDX, int(m_pRecord->m_nSeq.load()));
        StopTestSound();
    }
    return 0;
}

// Checks on the calling thread and shows the refusal itself, so callers just stop on false. An
// empty reason means that the file can be used. Test play and validatePage come this way, while a
// browsed file goes through CheckChosenSoundFile.
bool CAlarmSchedulePropertyPage4::CheckSoundFile(const QString& path) {
    const std::string reason = CUtilManager::GetInstance().CheckSoundFile(path);
    if (reason.empty())
        return true;
    RefuseSoundFile(path, reason);
    return false;
}

// The log gets both the reason and the path, the user's message only the reason.
void CAlarmSchedulePropertyPage4::RefuseSoundFile(const QString& path, const std::string& reason) {
    DebugTrace("[ %d ] AlmSked I[%d], S[%d] - WizardUI [ 4 / 5 ] Sound file refused: %s [ %s ]", m_sheet.ScreenIdx(),
               m_pRecord->ALARM_IDX, int(m_pRecord->m_nSeq.load()), reason.c_str(), qUtf8Printable(path));
    m_sheet.ShowMessage(kTextSoundCannotPlay, QString::fromStdString(reason));
}

void CAlarmSchedulePropertyPage4::CheckChosenSoundFile(const QString& path) {
    // The number tells the newest choice from older ones. If file A gets 1 and then file B gets 2,
    // the answer for A no longer matches m_nSoundCheck and is dropped.
    const std::uint64_t check = ++m_nSoundCheck;
    ++m_nChecksRunning;
    // The page may be destroyed before the answer arrives. The pointer then turns null, and it is
    // tested only in the part posted to the GUI thread, where widgets are deleted.
    const QPointer<CAlarmSchedulePropertyPage4> page(this);
    m_soundChecks.Post([page, check, path] {
        std::string reason = CUtilManager::GetInstance().CheckSoundFile(path);
        // Only the file check runs in the background; its result touches the edit and may open a
        // message, so it is handed over to the GUI thread.
        platform::ui::PostToGui([page, check, path, reason = std::move(reason)] {
            if (page)
                page->OnSoundFileChecked(check, path, reason);
        });
    });
}

void CAlarmSchedulePropertyPage4::OnSoundFileChecked(std::uint64_t check, const QString& path,
                                                     const std::string& reason) {
    // Counted down before the number is compared, because outdated answers end a check too;
    // otherwise the count would never return to 0 after a second choice.
    --m_nChecksRunning;
    // A file chosen since replaces this one.
    if (check != m_nSoundCheck)
        return;
    if (!reason.empty()) {
        RefuseSoundFile(path, reason);
        return; // the edit keeps what it held
    }
    m_editSoundFile->setText(path);
}

// Picks a file without blocking the page. The chosen path goes to CheckChosenSoundFile and not to
// the edit, which keeps its text until the check succeeds.
void CAlarmSchedulePropertyPage4::BrowseSoundFile() {
    auto* dlg = new QFileDialog(this);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setFileMode(QFileDialog::ExistingFile);
    dlg->setAcceptMode(QFileDialog::AcceptOpen);
    dlg->setDefaultSuffix(QStringLiteral("wav"));
    dlg->setNameFilters(
        {QStringLiteral("WAV File (*.wav)"), QStringLiteral("MP3 File (*.mp3)"), QStringLiteral("All Files (*.*)")});
    const QString current = m_editSoundFile->text();
    if (!current.isEmpty())
        dlg->selectFile(current);
    connect(dlg, &QFileDialog::fileSelected, this, &CAlarmSchedulePropertyPage4::CheckChosenSoundFile);
    // open() returns at once and the dialog deletes itself when closed, so dlg is still valid for
    // the call below but must not be kept after it.
    dlg->open();
    platform::ui::FitFileDialogColumns(*dlg, QString(), QStringLiteral("WAV audio"));
}

void CAlarmSchedulePropertyPage4::OnSetActive() {
    CAlarmWizardPage::OnSetActive();
    // Leaving the page has stopped any test sound, so the button starts with the play caption on
    // each entry.
    m_btnTestPlay->setText(kPlayCaption);
}

// Each refusal shows one message and returns false, which keeps the wizard on this page.
// StoreToRecord runs only after all the checks, so a refused page leaves the record unchanged.
bool CAlarmSchedulePropertyPage4::validatePage() {
    // The file just chosen is not the edit's until its check has ended.
    if (IsCheckingSoundFile()) {
        m_sheet.ShowMessage(kTextSoundChecking);
        return false;
    }
    if (m_chkSound->isChecked() && m_editSoundFile->text().isEmpty()) {
        m_sheet.ShowMessage(50081);
        return false;
    }
    // A path typed here is checked as a chosen one is; the stored one was checked when it was taken.
    if (m_chkSound->isChecked() && m_editSoundFile->text().toStdString() != m_pRecord->OUTPUT_SOUND_FILE_PATH &&
        !CheckSoundFile(m_editSoundFile->text()))
        return false;
    int files = 0;
    for (QAbstractButton* b : {m_chkImage, m_chkROICSV, m_chkCSV, m_chkStatROICSV, m_chkRecording})
        files += b->isChecked() ? 1 : 0;
    // At most two of these five outputs may be chosen together; a third is refused. Sound and the
    // digital outputs do not count.
    if (files >= 3) {
        m_sheet.ShowMessage(50080);
        return false;
    }
    StopTestSound();
    StoreToRecord();
    return true;
}

bool CAlarmSchedulePropertyPage4::OnKey(QKeyEvent* ev, QObject* target) {
    // N and B are letters of a path typed into the sound file edit.
    if (target == m_editSoundFile && (ev->key() == Qt::Key_N || ev->key() == Qt::Key_B))
        return false;
    return CAlarmWizardPage::OnKey(ev, target);
}

void CAlarmSchedulePropertyPage4::resizeEvent(QResizeEvent* ev) {
    CAlarmWizardPage::resizeEvent(ev);
    const int W = width(), H = height();
    const int row = std::max(H * 5 / 100, m_editAlpha->sizeHint().height());
    // The 140 is 110 above the groups, 15 between them and 15 below. With H = 640, 500 remains:
    // the look group takes 150 from 110 on, the output group 350 from 275 on, which leaves 15 at
    // the bottom.
    const int avail = std::max(0, H - 140);
    const QRect look(0, 110, W, avail * 30 / 100);
    m_grpLook->setGeometry(look);
    const QRect out(0, look.bottom() + 1 + 15, W, avail * 70 / 100);
    m_grpOutput->setGeometry(out);

    // Look group: two rows.
    const int r1 = look.top() + look.height() / 3 - row / 2 + 8;
    const int r2 = look.top() + look.height() * 2 / 3 - row / 2 + 8;
    m_chkEmphasis->setGeometry(15, r1, W * 38 / 100, row);
    m_lblColor->setGeometry(W / 2, r1, W * 25 / 100, row);
    const int colorX = W / 2 + W * 25 / 100 + 5;
    m_btnColor->setGeometry(colorX, r1, std::max(20, W - 15 - colorX), row);
    m_chkFill->setGeometry(15, r2, W * 28 / 100, row);
    int x = W - 15;
    // Fills the row from the right edge, so the calls run in the reverse of the visible order.
    // With W = 1000, x starts at 985, the width spin lands at 955 and its edit at 895, touching
    // it; the 5 is left free before the next label.
    const auto fromRight = [&](QWidget* w, int width, int gapBefore) {
        x -= width;
        w->setGeometry(x, r2, width, row);
        x -= gapBefore;
    };
    fromRight(m_spinWidth, W * 3 / 100, 0);
    fromRight(m_editWidth, W * 6 / 100, 5);
    fromRight(m_lblWidth, W * 18 / 100, 15);
    fromRight(m_spinAlpha, W * 3 / 100, 0);
    fromRight(m_editAlpha, W * 7 / 100, 5);
    fromRight(m_lblAlpha, W * 18 / 100, 0);

    // Output group: sound and recording above, files and digital outputs below.
    const QRect inner = out.adjusted(15, 25, -15, -15);
    const int topH = inner.height() * 38 / 100;
    // The left column gives up 5 pixels and the right one starts 10 after it. An inner width of
    // 970 from 15 gives leftW 674, rightX 699 and rightW 286, which ends exactly at the inner
    // edge.
    const int leftW = inner.width() * 70 / 100 - 5;
    const int rightX = inner.left() + leftW + 10;
    const int rightW = inner.right() + 1 - rightX;
    const QRect sound(inner.left(), inner.top(), leftW, topH);
    const QRect recording(rightX, inner.top(), rightW, topH);
    const QRect files(inner.left(), sound.bottom() + 1 + 15, leftW, inner.height() - topH - 15);
    const QRect digital(rightX, files.top(), rightW, files.height());
    m_grpSound->setGeometry(sound);
    m_grpRecording->setGeometry(recording);
    m_grpFiles->setGeometry(files);
    m_grpDigital->setGeometry(digital);

    // Centres row k on k/n of the group's height, moved down 10. For a group at 100 with height 90
    // and row 30, rows 1 and 2 of 3 start at 125 and 155.
    const auto rowIn = [row](const QRect& g, int k, int n) { return g.top() + 10 + g.height() * k / n - row / 2; };
    m_chkSound->setGeometry(sound.left() + 15, rowIn(sound, 1, 3), sound.width() * 30 / 100, row);
    const int soundRow = rowIn(sound, 2, 3);
    m_lblSoundFile->setGeometry(sound.left() + 15, soundRow, sound.width() * 25 / 100, row);
    const int editX = sound.left() + 15 + sound.width() * 25 / 100;
    m_editSoundFile->setGeometry(editX, soundRow, sound.width() * 55 / 100, row);
    m_btnTestPlay->setGeometry(editX + sound.width() * 55 / 100 + 5, soundRow, sound.width() * 10 / 100, row);
    m_chkRecording->setGeometry(recording.left() + 15, rowIn(recording, 1, 2), recording.width() - 30, row);
    const int half = files.width() / 2;
    m_chkImage->setGeometry(files.left() + 15, rowIn(files, 1, 3), half - 20, row);
    m_chkROICSV->setGeometry(files.left() + half, rowIn(files, 1, 3), half - 15, row);
    m_chkCSV->setGeometry(files.left() + 15, rowIn(files, 2, 3), half - 20, row);
    m_chkStatROICSV->setGeometry(files.left() + half, rowIn(files, 2, 3), half - 15, row);
    m_chkDigital1->setGeometry(digital.left() + 15, rowIn(digital, 1, 3), digital.width() - 30, row);
    m_chkDigital2->setGeometry(digital.left() + 15, rowIn(digital, 2, 3), digital.width() - 30, row);
}
