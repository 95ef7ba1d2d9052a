// Base for objects that are neither copied nor assigned.
#pragma once

class CUnCopyable {
protected:
    CUnCopyable() = default;
    ~CUnCopyable() = default;

public:
    CUnCopyable(const CUnCopyable&) = delete;
    CUnCopyable& operator=(const CUnCopyable&) = delete;
};
