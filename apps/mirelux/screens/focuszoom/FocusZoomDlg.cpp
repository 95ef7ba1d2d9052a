#include "focuszoom/FocusZoomDlg.h"

#include "util/UtilManager.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

CFocusZoomDlg::CFocusZoomDlg(int screenIdx, CCameraDataInfo* camera, QWidget* parent)
    : QDialog(parent), m_nScreenIdx(screenIdx), m_pCamera(camera) {
    setObjectName(QStringLiteral("CFocusZoomDlg"));
    setWindowTitle(CUtilManager::GetInstance().LoadLangString(50150));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Focus and zoom controls are not available yet."), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
