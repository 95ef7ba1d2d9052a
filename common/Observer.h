// Observer side of the program's subject/observer pair.
#pragma once

#include "common/WinTypes.h"

#include <string>

class CSubject;

class IObserver {
public:
    virtual ~IObserver() = default;

    // Called by a subject on its notifying thread, under the subject's lock: copy data, flip
    // flags, post work; never wait for a thread that needs the same subject.
    virtual void Update(CSubject* from, int code, WPARAM wParam, LPARAM lParam) = 0;

    std::string m_strName; // set by CSubject::Attach
};
