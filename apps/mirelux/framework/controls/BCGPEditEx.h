// Edit that hands Enter, Escape and its notifications to one handler of the owning dialog, or in
// filter mode offers every event to the handler first.
#pragma once

#include <QLineEdit>

#include <cstdint>

class IBCGPEditHandlerEx {
public:
    virtual ~IBCGPEditHandlerEx() = default;
    virtual void OnEditKeyDown(int id, unsigned key, std::intptr_t lParam) { (void)id, (void)key, (void)lParam; }
    virtual void OnEditUpdate(int id) { (void)id; }
    virtual void OnEditChange(int id) { (void)id; }
    virtual void OnEditSetFocus(int id) { (void)id; }
    virtual void OnEditKillFocus(int id) { (void)id; }
    virtual void OnEditReserved1() {}
    virtual void OnEditReserved2() {}
    // Filter mode: false swallows the event.
    virtual bool OnEditPreTranslate(int id, QEvent* ev) {
        (void)id, (void)ev;
        return true;
    }
};

class CBCGPEditEx : public QLineEdit {
    Q_OBJECT
public:
    explicit CBCGPEditEx(QWidget* parent = nullptr);

    IBCGPEditHandlerEx* m_pHandler = nullptr;
    bool m_bFilter = false;

protected:
    bool event(QEvent* ev) override;
    void focusInEvent(QFocusEvent* ev) override;
    void focusOutEvent(QFocusEvent* ev) override;
};
