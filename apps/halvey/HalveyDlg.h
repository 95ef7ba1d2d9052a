// Halvey's main dialog: the image list, each image's inspection data, the logo and the report pages.
#pragma once

#include "MeasureInfo.h"
#include "PrintView.h"
#include "RadiometricJpeg.h"
#include "platform/ui/WindowSystemWatch.h"

#include <QDialog>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QRect>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class PictureFrame;
class QLineEdit;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

class CHalveyDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids, kept as object names.
    enum : int {
        IDC_LIST_IMAGES = 1000,
        IDC_BTN_OPEN = 1006,
        IDC_BTN_REMOVE = 1007,
        IDC_BTN_REMOVE_ALL = 1008,
        IDC_BTN_PREVIEW = 1009,
        IDC_STATIC_PHOTO = 1010,
        IDC_EDIT_COMPANY = 1011,
        IDC_EDIT_CUSTOMER = 1012,
        IDC_EDIT_SITE = 1013,
        IDC_EDIT_THERMOGRAPHER = 1014,
        IDC_EDIT_DESCRIPTION = 1015,
        IDC_BTN_APPLY = 1016,
        IDC_BTN_PRINT = 1017,
        IDC_BTN_LOGO = 1018,
        IDC_STATIC_LOGO = 1019,
    };
    // Image list columns.
    enum : int { kColName, kColLevel, kColSpan, kColAtmTemp, kColAtmTrans, kColEmissivity, kColPath, kColumnCount };

    using MessageBoxFn = std::function<void(const QString& text, const QString& caption)>;

    explicit CHalveyDlg(QWidget* parent = nullptr);
    ~CHalveyDlg() override;
    CHalveyDlg(const CHalveyDlg&) = delete;
    CHalveyDlg& operator=(const CHalveyDlg&) = delete;

    // Every message box of the dialog goes through here; tests replace it to read text and caption.
    MessageBoxFn m_fnMessageBox;

    // Buttons. OnOpen and OnLogo ask for a file, then go on in OpenImage and LoadLogo.
    void OnOpen();
    void OpenImage(const QString& path);
    void OnClickImageList();
    void OnApply();
    void OnRemove();
    void OnRemoveAll();
    void OnLogo();
    void LoadLogo(const QString& path);
    void OnReportPreview();
    void OnReportPrint();
    void OnAbout();

    // 1: a parameter block was copied into m_paramBlock; 0: none found or the file cannot be opened;
    // 255: an error (already reported, or the file is no JPEG).
    std::uint8_t ReadIRInfo(const QString& path);
    std::uint8_t ReadIRInfo(std::span<const std::uint8_t> bytes);
    // Why the picture of a file could not be shown (empty when it can: a size the image reader takes,
    // decoded whole without a fault).
    static QString PictureProblem(const QByteArray& bytes, const QString& name);
    // A file the user picked, read whole when it is a regular file of a picture's size; `why` says
    // why not ("<name> cannot be opened: <reason>").
    static std::optional<QByteArray> ReadPicked(const QString& path, QString* why);
    // The picture of a file the user picked; null when it cannot be read or decoded.
    static QImage LoadPicture(const QString& path);
    void AddMeasureItem(const QString& title, const QString& path);
    // The list's texts of a parameter block: level, span, atmospheric temperature and transmission, emissivity.
    using ParamTexts = std::array<QString, 5>;
    static ParamTexts FormatParams(const halvey::ParamBlock& block);

    // The pages of the next print job, one per checked row, from one read of each row's file: the page
    // prints that read's picture and values (the row takes the values too). A file that no longer
    // opens, holds no parameters or no longer decodes whole gets no page; the reasons are returned.
    QStringList ReadReportPages();
    // The steps of one print job, in this order: the layout (returns the page count), each page, the end.
    int PrepareReportLayout(QPainter& painter);
    void PrintReportPage(QPainter& painter, int page);
    void EndReportPrinting();

    // State the report and the tests read.
    const std::list<std::unique_ptr<CMeasureInfo>>& MeasureInfos() const { return m_listMeasureInfo; }
    const halvey::ParamBlock& ParamBlock() const { return m_paramBlock; }
    bool IsAddMode() const { return m_bAddMode; }
    bool IsPhotoShown() const { return m_bShowPhoto; }
    bool HasLogo() const { return !m_bNoLogo; }
    const QImage& Photo() const { return m_imgPhoto; }
    CPrintView* PrintView() const { return m_pPrintView; }
    QPrintPreviewDialog* PreviewFrame() const { return m_pPreviewFrame; }
    QTableWidget* ImageList() const { return m_listImages; }
    int CheckedRowCount() const;
    int LineHeight() const { return m_nLineHeight; }
    int ReportWidth() const { return m_nReportWidth; }
    int LeftMargin() const { return m_nLeftMargin; }
    int LinesPerPage() const { return m_nLinesPerPage; }
    // A label, or one line of a value, as the last page drew it (page pixels).
    struct ReportText {
        QString label; // the field's label
        QString text;
        QRect rect;
        QFont font;
        bool value = false;
    };
    const std::vector<ReportText>& ReportTexts() const { return m_reportTexts; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnInitDialog();
    void OnPaint(int frameId, QPainter& painter, const QRect& area);
    void UpdateData(bool save);
    void EnableInputs(bool enable);
    void ClearInputs();
    // After a removal: inputs cleared and disabled, the Apply button adds, the photo hidden.
    void EndSelection();
    void MessageBox(const QString& text, const QString& caption);
    // The file to open, asked with the file dialog; empty when the user cancels.
    QString AskFileName(const QString& filter);
    // The pages read and a new view made for a job; false (the user told why) when nothing is to print.
    bool StartReportJob();
    void PrepareJob();
    int FirstSelectedRow() const;
    CMeasureInfo* FindMeasureInfo(const QString& imageName) const;

    std::list<std::unique_ptr<CMeasureInfo>> m_listMeasureInfo;
    halvey::ParamBlock m_paramBlock{};
    QString m_strImageName;
    bool m_bAddMode = true;
    QImage m_imgPhoto;
    QImage m_imgLogo;
    bool m_bShowPhoto = false;
    int m_nReportWidth = 0;
    int m_nLeftMargin = 0;
    int m_nLinesPerPage = 0;
    int m_nLineHeight = 0;
    std::optional<QFont> m_fontPrinter;
    std::vector<ReportText> m_reportTexts;
    struct ReportPage {
        QString name;
        ParamTexts values;
        QImage picture;
    };
    std::vector<ReportPage> m_reportPages;
    bool m_bNoLogo = true;
    QPointer<QPrintPreviewDialog> m_pPreviewFrame;
    QPointer<CPrintView> m_pPrintView;

    QTableWidget* m_listImages = nullptr;
    QString m_strCompany;
    QString m_strCustomer;
    QString m_strSite;
    QString m_strThermographer;
    QString m_strDescription;
    QLineEdit* m_editCompany = nullptr;
    QLineEdit* m_editCustomer = nullptr;
    QLineEdit* m_editSite = nullptr;
    QLineEdit* m_editThermographer = nullptr;
    QPlainTextEdit* m_editDescription = nullptr;
    QPushButton* m_btnApply = nullptr;
    PictureFrame* m_staticPhoto = nullptr;
    PictureFrame* m_staticLogo = nullptr;
    // Destroyed by another client, the dialog ends as its close button does (the Open dialog or a
    // box in front of it ending first as their Cancel).
    platform::ui::WindowSystemWatch m_windowWatch{this};
};
