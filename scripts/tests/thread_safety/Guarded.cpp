// A field read and written under its lock: the analysis lets it through.
#include "common/ThreadSafety.h"

class Records {
public:
    int Read() {
        qv::ReadLock lock(m_lock);
        return m_value;
    }
    void Write(int v) {
        qv::WriteLock lock(m_lock);
        m_value = v;
    }
    int ReadHeld() QV_REQUIRES_SHARED(m_lock) { return m_value; }
    int Caller() {
        qv::ReadLock lock(m_lock);
        return ReadHeld();
    }

private:
    qv::SharedMutex m_lock;
    int m_value QV_GUARDED_BY(m_lock) = 0;
};

int main() {
    Records r;
    r.Write(1);
    return r.Read() + r.Caller() - 2;
}
