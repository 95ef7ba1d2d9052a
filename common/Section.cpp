#include "common/Section.h"

void CSection::Enter() {
    // Guarded work is short; a few tries usually beat a sleep in the kernel.
    for (int i = 0; i < m_spinCount; ++i)
        if (m_mutex.try_lock())
            return;
    m_mutex.lock();
}
