/*
 * Converts points between the image, the window view and the navigator thumbnail, and picks places
 * for new chart windows. CalcScale turns the image size and the view, navigator and zoom
 * rectangles into stored factors. The mappings read those factors, so CalcScale must run again
 * after any of these sizes changes. Zoomed mappings pass through navigator pixels, where the zoom
 * origin is subtracted or added.
 */
#include "framework/config/ScrOptionInfo.h"

#include "framework/config/ConfigMan.h"

namespace {

float Ratio(int num, int den) {
    return den != 0 ? float(num) / float(den) : 0.0f;
}

// A zero scale (no image or no view yet) maps to 0 rather than to infinity.
float Div(float num, float den) {
    return den != 0.0f ? num / den : 0.0f;
}

} // namespace

// With image width 320, view 640, navigator 160 and zoom rectangle 80, the x factors are m_fSx 2,
// m_fNx 4 and m_fZx 8.
void _scr_option_info_::CalcScale() {
    m_fSx = Ratio(m_rcView.width(), m_nImageWidth);
    m_fSy = Ratio(m_rcView.height(), m_nImageHeight);
    m_fNx = Ratio(m_rcView.width(), m_rcNavi.width());
    m_fNy = Ratio(m_rcView.height(), m_rcNavi.height());
    m_fZx = Ratio(m_rcView.width(), m_rcZoom.width());
    m_fZy = Ratio(m_rcView.height(), m_rcZoom.height());
}

QPoint _scr_option_info_::NextChartPosition() {
    if (m_nChartCascade < 1 || m_nChartCascade > 9)
        m_nChartCascade = 1;
    // Below the screen's caption row, whose buttons at its right end a chart of 550 pixels would cover.
    const QPoint at(m_ptScreen.x() + 15 * m_nChartCascade,
                    m_ptScreen.y() + CConfigMan::kScreenCaptionHeight + 15 * m_nChartCascade);
    // Steps run 1 to 9 and wrap: step 1 lies 15 right and 50 down from m_ptScreen, step 9 lies 135
    // and 170.
    m_nChartCascade = m_nChartCascade + 1 >= 10 ? 1 : m_nChartCascade + 1;
    return at;
}

QPointF _view_scale_::ImageToView(QPointF image, bool zoom) const {
    float x = float(image.x()) * m_fSx, y = float(image.y()) * m_fSy;
    // With CalcScale's example and zoom origin 40, image x 100 is 200 in the view, 50 in the
    // navigator, 10 past the origin and 80 zoomed.
    if (zoom) {
        x = (Div(x, m_fNx) - float(m_ptZoomOrigin.x())) * m_fZx;
        y = (Div(y, m_fNy) - float(m_ptZoomOrigin.y())) * m_fZy;
    }
    return {x + float(m_rcView.left()), y + float(m_rcView.top())};
}

QPointF _view_scale_::ViewToImage(QPointF view, bool zoom) const {
    // Undoes ImageToView's steps in reverse order, so the view's offset comes off first.
    float x = float(view.x()) - float(m_rcView.left()), y = float(view.y()) - float(m_rcView.top());
    if (zoom) {
        x = (Div(x, m_fZx) + float(m_ptZoomOrigin.x())) * m_fNx;
        y = (Div(y, m_fZy) + float(m_ptZoomOrigin.y())) * m_fNy;
    }
    return {Div(x, m_fSx), Div(y, m_fSy)};
}

QPointF _scr_option_info_::ImageToNavigator(QPointF image) const {
    return {Div(float(image.x()) * m_fSx, m_fNx) + float(m_rcNavi.left()),
            Div(float(image.y()) * m_fSy, m_fNy) + float(m_rcNavi.top())};
}

QRectF _scr_option_info_::ImageToNavigatorRect(QPointF image1, QPointF image2) const {
    return QRectF(ImageToNavigator(image1), ImageToNavigator(image2));
}

QRectF _scr_option_info_::ZoomSourceRect() const {
    // m_rcZoom is a QRect: its exclusive right edge is left + width.
    const int zl = m_rcZoom.left() - m_rcNavi.left();
    const int zt = m_rcZoom.top() - m_rcNavi.top();
    const int zr = m_rcZoom.left() + m_rcZoom.width() - m_rcNavi.left();
    const int zb = m_rcZoom.top() + m_rcZoom.height() - m_rcNavi.top();
    // In the same example, zoom edges 40 and 120 give image columns 80 and 240; the int cast drops
    // fractions.
    const int left = int(Div(float(zl) * m_fNx, m_fSx));
    const int top = int(Div(float(zt) * m_fNy, m_fSy));
    int right = int(Div(float(zr) * m_fNx, m_fSx));
    int bottom = int(Div(float(zb) * m_fNy, m_fSy));
    if (right == m_nImageWidth)
        right = m_nImageWidth - 1;
    if (bottom == m_nImageHeight)
        bottom = m_nImageHeight - 1;
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}
