/*
 * Holds the measurement buffers and the shared run state. Each buffer is one flat array of rows of
 * BufferPoints values, and every access goes through a range check. MeasureState owns both
 * buffers: allocateBuffers creates them, and freeBuffers drops them.
 */
#include "state/measure_state.h"

#include <algorithm>

namespace {
// Row-major offset: row 2, point 5 gives 2 x 80001 + 5 = 160007.
constexpr std::size_t index(int row, int i) {
    return static_cast<std::size_t>(row) * BufferPoints + static_cast<std::size_t>(i);
}
} // namespace

// make_unique of an array value-initialises it, so a new buffer starts all zero.
CurveBuffer::CurveBuffer()
    : data_(std::make_unique<std::int32_t[]>(static_cast<std::size_t>(CurveRows) * BufferPoints)) {}

std::int32_t CurveBuffer::at(int row, int i) const {
    return inside(row, i) ? data_[index(row, i)] : 0;
}

void CurveBuffer::set(int row, int i, std::int32_t value) {
    if (inside(row, i))
        data_[index(row, i)] = value;
}

void CurveBuffer::clear() {
    std::fill_n(data_.get(), static_cast<std::size_t>(CurveRows) * BufferPoints, 0);
}

KinBuffer::KinBuffer()
    : data_(std::make_unique<double[]>(static_cast<std::size_t>(KinRows) * BufferPoints)) {}

double KinBuffer::at(int row, int i) const {
    return inside(row, i) ? data_[index(row, i)] : 0.0;
}

void KinBuffer::set(int row, int i, double value) {
    if (inside(row, i))
        data_[index(row, i)] = value;
}

// A row outside 0..KinRows-1 is ignored.
void KinBuffer::clearRow(int row) {
    if (row >= 0 && row < KinRows)
        std::fill_n(data_.get() + index(row, 0), BufferPoints, 0.0);
}

// ChannelDivisor and ChannelBase are left as they are.
void MeasureState::beginRun() {
    FirstReference = 0;
    readings = RunReadings{};
}

// A buffer that already exists is kept with its contents.
void MeasureState::allocateBuffers() {
    if (!CurveData)
        CurveData = std::make_unique<CurveBuffer>();
    if (!KinData)
        KinData = std::make_unique<KinBuffer>();
}

void MeasureState::freeBuffers() {
    CurveData.reset();
    KinData.reset();
}

MeasureState& measureState() {
    static MeasureState state;
    return state;
}
