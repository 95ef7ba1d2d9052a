// A field read without its lock: the analysis must refuse it.
#include "common/ThreadSafety.h"

class Records {
public:
    int Read() { return m_value; }

private:
    qv::SharedMutex m_lock;
    int m_value QV_GUARDED_BY(m_lock) = 0;
};

int main() {
    Records r;
    return r.Read();
}
