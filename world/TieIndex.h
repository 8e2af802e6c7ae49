// The objects tied to each slot of the object table, so that deleting an
// object unties its followers without walking the table. One list per holder
// slot, threaded through arrays indexed by slot: linking, unlinking and
// finding the first follower take constant time. The arrays hold slot + 1,
// so that zeroed memory is the empty index.
#pragma once

#include <cstdint>

template <int N> class TieIndex {
    static_assert(N < INT16_MAX);

  public:
    // Files slot under holder, taking it first from the list it was in.
    void Link(int slot, int holder) {
        if (!Valid(slot) || !Valid(holder)) return;
        Unlink(slot);
        const int16_t head = m_Head[holder];
        m_Next[slot] = head;
        m_Prev[slot] = 0;
        if (head) m_Prev[head - 1] = int16_t(slot + 1);
        m_Head[holder] = int16_t(slot + 1);
        m_Holder[slot] = int16_t(holder + 1);
    }

    // Takes slot out of its holder's list; nothing when it is in none.
    void Unlink(int slot) {
        if (!Valid(slot) || !m_Holder[slot]) return;
        const int16_t prev = m_Prev[slot], next = m_Next[slot];
        (prev ? m_Next[prev - 1] : m_Head[m_Holder[slot] - 1]) = next;
        if (next) m_Prev[next - 1] = prev;
        m_Next[slot] = m_Prev[slot] = m_Holder[slot] = 0;
    }

    // The slot listed first under holder, -1 when none is.
    int First(int holder) const { return Valid(holder) ? m_Head[holder] - 1 : -1; }
    // The slot listed after slot under the same holder, -1 at the end.
    int Next(int slot) const { return Valid(slot) ? m_Next[slot] - 1 : -1; }
    // The holder slot is listed under, -1 when it is in no list.
    int Holder(int slot) const { return Valid(slot) ? m_Holder[slot] - 1 : -1; }

  private:
    static bool Valid(int slot) { return slot >= 0 && slot < N; }

    int16_t m_Head[N] = {};
    int16_t m_Next[N] = {};
    int16_t m_Prev[N] = {};
    int16_t m_Holder[N] = {};
};
