#include "physics/RigidBodyQP.h"

#include <cmath>
#include <cstring>

#include "app/Console.h"

ERigidBodyGauss g_RigidBodyGauss;
ERigidBodyQP g_RigidBodyQP;

namespace {

// A Schur complement within this fraction of the sum of its terms' sizes
// counts as cancelled.
constexpr double kSingular = 1e-10;

} // namespace

bool ERigidBodyGauss::Elimination(uint32_t m) {
    if (m == 0) return false;
    if (m >= MAX_RIGIDBODYGAUSS_N) {
        g_Console.Print("ERROR in ERigidBodyGauss::Elimination(): n>=MAX_RIGIDBODYGAUSS_N");
        return false;
    }
    double* A = m_A;
    for (uint32_t k = 0; k < m; ++k) {
        // The largest signed value, not the largest magnitude.
        uint32_t p = k;
        for (uint32_t i = k + 1; i < m; ++i)
            if (A[i * m + k] > A[p * m + k]) p = i;
        if (p != k) {
            // Columns left of k are zero in both rows.
            for (uint32_t j = k; j < m; ++j) {
                const double t = A[p * m + j];
                A[p * m + j] = A[k * m + j];
                A[k * m + j] = t;
            }
            const double t = m_b[p];
            m_b[p] = m_b[k];
            m_b[k] = t;
        }
        const double pivot = A[k * m + k];
        if (pivot == 0.0) return false;
        for (uint32_t i = k + 1; i < m; ++i) {
            const double factor = A[i * m + k] / pivot;
            A[i * m + k] = 0;
            for (uint32_t j = k + 1; j < m; ++j)
                A[i * m + j] -= A[k * m + j] * factor;
            m_b[i] -= factor * m_b[k];
        }
    }
    for (uint32_t i = m; i-- > 0;) {
        double sum = m_b[i];
        for (uint32_t j = i + 1; j < m; ++j)
            sum -= A[i * m + j] * m_x[j];
        if (A[i * m + i] == 0.0) return false;
        m_x[i] = sum / A[i * m + i];
    }
    return true;
}

bool ERigidBodyQP::ComputeForces(uint32_t n, const double* A, const double* b, bool check) {
    std::memset(m_f, 0, sizeof m_f);
    if (!A || !b) return false;
    m_n = n;
    m_pA = A;
    m_pb = b;
    if (n >= MAX_N) return false;
    m_bFailed = 0;
    m_dwNumClamped = 0;
    m_bInverseValid = 1;
    for (uint32_t i = 0; i < n; ++i) {
        m_f[i] = 0;
        m_a[i] = b[i];
        m_bInC[i] = 0;
        m_bInNC[i] = 0;
    }
    if (check && !IsMatrixPSD()) {
        m_bFailed = 1;
        g_Console.Print("ERROR in ERigidBodyQP::ComputeForces()    Matrix A is NOT PSD");
        return false;
    }
    for (int round = 0; round < MAX_ROUNDS; ++round) {
        uint32_t d = 0;
        while (d < n && (m_bInC[d] || m_bInNC[d] || !(m_a[d] < 0)))
            ++d;
        if (d == n) return true;
        DriveToZero(d);
        if (m_bFailed) return false;
    }
    return false;
}

bool ERigidBodyQP::IsMatrixPSD() const {
    const double* A = m_pA;
    for (uint32_t i = 0; i < m_n; ++i) {
        if (A[i * m_n + i] < 0) return false;
        for (uint32_t j = i + 1; j < m_n; ++j)
            if (std::fabs(A[i * m_n + j] - A[j * m_n + i]) > 0.01) return false;
    }
    return true;
}

void ERigidBodyQP::DriveToZero(uint32_t d) {
    const double* A = m_pA;
    for (int pivot = 0; pivot < MAX_PIVOTS; ++pivot) {
        FDirection(d);
        if (m_bFailed) return;
        // Only the entries of C and d are not zero; they are summed in index
        // order, as the whole row would be.
        for (uint32_t i = 0; i < m_n; ++i) {
            const double* row = A + i * m_n;
            double sum = 0;
            for (uint32_t k = 0; k < m_dwNumMoving; ++k)
                sum += row[m_dwMoving[k]] * m_df[m_dwMoving[k]];
            m_da[i] = sum;
        }
        m_s = 0;
        m_j = 0;
        MaxStep(d);
        if (m_bFailed) return;
        for (uint32_t i = 0; i < m_n; ++i) {
            m_f[i] += m_s * m_df[i];
            m_a[i] += m_s * m_da[i];
        }
        const uint32_t j = static_cast<uint32_t>(m_j);
        if (m_bInC[j]) {
            m_bInC[j] = 0;
            m_bInNC[j] = 1;
            Unclamp(j);
        } else if (m_bInNC[j]) {
            m_bInNC[j] = 0;
            m_bInC[j] = 1;
            Clamp(j);
        } else {
            m_bInC[d] = 1;
            Clamp(d);
            return;
        }
    }
}

void ERigidBodyQP::FDirection(uint32_t d) {
    for (uint32_t i = 0; i < m_n; ++i)
        m_df[i] = 0;
    m_df[d] = 1;
    // Beside the clamped indices, d's force moves too; in increasing order.
    m_dwNumMoving = 0;
    for (uint32_t i = 0; i < m_n; ++i)
        if (m_bInC[i] || i == d) m_dwMoving[m_dwNumMoving++] = i;
    const uint32_t k = m_dwNumClamped;
    if (k == 0) return;
    const double* A = m_pA;
    if (m_bInverseValid) {
        // df_C = -(A_CC)^-1 A_Cd
        double column[MAX_N];
        for (uint32_t c = 0; c < k; ++c)
            column[c] = A[m_dwClamped[c] * m_n + d];
        for (uint32_t r = 0; r < k; ++r) {
            const double* row = m_Inverse + r * MAX_N;
            double sum = 0;
            for (uint32_t c = 0; c < k; ++c)
                sum += row[c] * column[c];
            m_df[m_dwClamped[r]] = -sum;
        }
        // d's own acceleration change cancels when d repeats clamped
        // contacts (a contact held twice): elimination gives it exactly
        // zero, which the inverse's rounding does not, so it decides.
        double da = A[d * m_n + d], size = std::fabs(da);
        for (uint32_t c = 0; c < k; ++c) {
            const double term = A[d * m_n + m_dwClamped[c]] * m_df[m_dwClamped[c]];
            da += term;
            size += std::fabs(term);
        }
        if (std::fabs(da) > kSingular * size) return;
        for (uint32_t c = 0; c < k; ++c)
            m_df[m_dwClamped[c]] = 0;
    }
    // The clamped system by elimination, in increasing index order.
    uint32_t clamped[MAX_N];
    uint32_t count = 0;
    for (uint32_t i = 0; i < m_n; ++i)
        if (m_bInC[i]) clamped[count++] = i;
    for (uint32_t r = 0; r < k; ++r) {
        const double* row = A + clamped[r] * m_n;
        double* out = g_RigidBodyGauss.m_A + r * k;
        for (uint32_t c = 0; c < k; ++c)
            out[c] = row[clamped[c]];
        g_RigidBodyGauss.m_b[r] = -row[d];
    }
    if (!g_RigidBodyGauss.Elimination(k)) {
        m_bFailed = 1;
        return;
    }
    for (uint32_t r = 0; r < k; ++r)
        m_df[clamped[r]] = g_RigidBodyGauss.m_x[r];
}

void ERigidBodyQP::Clamp(uint32_t j) {
    m_dwClamped[m_dwNumClamped++] = j;
    if (m_bInverseValid) {
        m_bInverseValid = BorderInverse(m_dwNumClamped - 1);
    } else {
        RebuildInverse();
    }
}

void ERigidBodyQP::Unclamp(uint32_t j) {
    uint32_t p = 0;
    while (p < m_dwNumClamped && m_dwClamped[p] != j)
        ++p;
    if (p == m_dwNumClamped) return;
    const uint32_t k = m_dwNumClamped;
    double* M = m_Inverse;
    if (m_bInverseValid) {
        // The inverse of the block without row and column p, from the whole
        // block's inverse: M' = M - M[., p] M[p, .] / M[p][p].
        const double pivot = M[p * MAX_N + p];
        if (pivot == 0.0 || !std::isfinite(pivot)) {
            m_bInverseValid = 0;
        } else {
            for (uint32_t r = 0; r < k; ++r) {
                if (r == p) continue;
                const double factor = M[r * MAX_N + p] / pivot;
                if (factor == 0.0) continue;
                double* row = M + r * MAX_N;
                const double* rowP = M + p * MAX_N;
                for (uint32_t c = 0; c < k; ++c)
                    row[c] -= factor * rowP[c];
            }
        }
    }
    // The last index takes position p.
    const uint32_t last = k - 1;
    m_dwClamped[p] = m_dwClamped[last];
    m_dwNumClamped = last;
    if (!m_bInverseValid) {
        RebuildInverse();
        return;
    }
    if (p != last) {
        for (uint32_t c = 0; c < k; ++c)
            M[p * MAX_N + c] = M[last * MAX_N + c];
        for (uint32_t r = 0; r < last; ++r)
            M[r * MAX_N + p] = M[r * MAX_N + last];
    }
}

bool ERigidBodyQP::BorderInverse(uint32_t k) {
    // The block of the first k clamped indices has its inverse in M; index j
    // joins it as row and column k. With u = A[C][j], v = A[j][C] and the
    // Schur complement s = A[j][j] - v M u, the bordered inverse is
    // (M + (M u)(v M) / s, -(M u) / s; -(v M) / s, 1 / s).
    const double* A = m_pA;
    double* M = m_Inverse;
    const uint32_t j = m_dwClamped[k];
    double Mu[MAX_N], vM[MAX_N];
    for (uint32_t r = 0; r < k; ++r) {
        const double* row = M + r * MAX_N;
        double sum = 0;
        for (uint32_t c = 0; c < k; ++c)
            sum += row[c] * A[m_dwClamped[c] * m_n + j];
        Mu[r] = sum;
    }
    for (uint32_t c = 0; c < k; ++c)
        vM[c] = 0;
    for (uint32_t r = 0; r < k; ++r) {
        const double v = A[j * m_n + m_dwClamped[r]];
        const double* row = M + r * MAX_N;
        for (uint32_t c = 0; c < k; ++c)
            vM[c] += v * row[c];
    }
    const double diagonal = A[j * m_n + j];
    double s = diagonal, size = std::fabs(diagonal);
    for (uint32_t c = 0; c < k; ++c) {
        const double term = A[j * m_n + m_dwClamped[c]] * Mu[c];
        s -= term;
        size += std::fabs(term);
    }
    // A complement lost to cancellation means a (nearly) singular block:
    // elimination then decides, as it fails on an exact zero pivot.
    if (!(std::fabs(s) > kSingular * size)) return false;
    const double inverse = 1.0 / s;
    for (uint32_t r = 0; r < k; ++r) {
        double* row = M + r * MAX_N;
        const double factor = Mu[r] * inverse;
        for (uint32_t c = 0; c < k; ++c)
            row[c] += factor * vM[c];
        row[k] = -factor;
    }
    double* bottom = M + k * MAX_N;
    for (uint32_t c = 0; c < k; ++c)
        bottom[c] = -vM[c] * inverse;
    bottom[k] = inverse;
    return true;
}

void ERigidBodyQP::RebuildInverse() {
    m_bInverseValid = 1;
    for (uint32_t k = 0; k < m_dwNumClamped && m_bInverseValid; ++k)
        m_bInverseValid = BorderInverse(k);
}

void ERigidBodyQP::MaxStep(uint32_t d) {
    bool found = false;
    m_j = -1;
    if (m_da[d] > 0) {
        m_s = -m_a[d] / m_da[d];
        m_j = static_cast<int32_t>(d);
        found = true;
    }
    // A strictly smaller step replaces the choice: on a tie the earlier index stays.
    const auto consider = [&](double step, uint32_t i) {
        if (!found || step < m_s) {
            m_s = step;
            m_j = static_cast<int32_t>(i);
            found = true;
        }
    };
    for (uint32_t i = 0; i < m_n; ++i)
        if (m_bInC[i] && m_df[i] < 0) consider(-m_f[i] / m_df[i], i);
    for (uint32_t i = 0; i < m_n; ++i)
        if (m_bInNC[i] && m_da[i] < 0) consider(-m_a[i] / m_da[i], i);
    if (!found || m_j < 0) m_bFailed = 1;
}
