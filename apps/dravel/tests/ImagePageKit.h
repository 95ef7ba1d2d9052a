// What the tests of the image pages (Alarm, Analysis) share: mouse events sent straight to a page in
// page coordinates, and a camera shown on a page with its block read back.
#pragma once

#include "DravelTestKit.h"
#include "qv_link/QvByteReader.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace dravel_test {

inline void Mouse(QWidget* page, QEvent::Type type, QPoint at, Qt::MouseButton button,
                  Qt::KeyboardModifiers modifiers = {}) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), page->mapToGlobal(QPointF(at)), button, buttons, modifiers);
    QApplication::sendEvent(page, &event);
}
inline void Click(QWidget* page, QPoint at, Qt::KeyboardModifiers modifiers = {}) {
    Mouse(page, QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
    Mouse(page, QEvent::MouseButtonRelease, at, Qt::LeftButton, modifiers);
}
inline void Drag(QWidget* page, QPoint from, QPoint to) {
    Mouse(page, QEvent::MouseButtonPress, from, Qt::LeftButton);
    Mouse(page, QEvent::MouseMove, to, Qt::NoButton);
    Mouse(page, QEvent::MouseButtonRelease, to, Qt::LeftButton);
}

using BlockPatches = std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>>;

class ImagePageTest : public DravelTest {
protected:
    // Connects to a camera whose block carries the patches (the small models at 320 x 240), shows
    // the page and waits for images.
    camsim::Simulator& ShowPage(QWidget& page, std::uint8_t model, const BlockPatches& patches,
                                const std::function<int()>& images) {
        camsim::Options o = Model(model);
        o.tvSystem = 0;
        auto& sim = StartSim(o);
        for (const auto& [offset, bytes] : patches)
            sim.PatchBlock(offset, bytes);
        Dlg().resize(900, 680);
        Dlg().show();
        EXPECT_TRUE(ConnectTo(sim));
        Dlg().m_wzTabs->setCurrentWidget(&page);
        const int before = images();
        EXPECT_TRUE(Pump([&] { return images() >= before + 2; }));
        return sim;
    }
    static std::vector<std::uint8_t> Block(const camsim::Simulator& sim) { return sim.State().block; }
    static int U16At(const std::vector<std::uint8_t>& b, std::size_t at) { return qvlink::ByteReader(b).LE16At(at); }
};

} // namespace dravel_test
