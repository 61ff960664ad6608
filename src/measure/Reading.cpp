#include "Reading.h"

namespace qvt {

PressureInUse::Value PressureInUse::current() const
{
    std::lock_guard lock(m_mutex);
    if (m_operator)
        return {PressureSource::Operator, *m_operator};
    if (m_instrument)
        return {PressureSource::Instrument, *m_instrument};
    return {};
}

std::optional<double> PressureInUse::instrumentHpa() const
{
    std::lock_guard lock(m_mutex);
    return m_instrument;
}

std::optional<double> PressureInUse::operatorHpa() const
{
    std::lock_guard lock(m_mutex);
    return m_operator;
}

void PressureInUse::setInstrumentHpa(std::optional<double> hPa)
{
    std::lock_guard lock(m_mutex);
    m_instrument = hPa;
}

void PressureInUse::setOperatorHpa(std::optional<double> hPa)
{
    std::lock_guard lock(m_mutex);
    m_operator = hPa;
}

humidity::Quantities readingQuantities(double dewPointC, double ambientC, PressureInUse::Value pressure)
{
    humidity::Reading in;
    in.kind = humidity::PointKind::DewPoint;
    in.pointC = dewPointC;
    in.ambientC = ambientC;
    // No pressure yet: a zero pressure gives the "not positive" reason.
    in.pressureHpa = pressure.source == PressureSource::None ? 0.0 : pressure.hPa;
    return humidity::compute(in);
}

void computeQuantities(Reading &r, PressureInUse::Value pressure)
{
    r.pressureSource = pressure.source;
    r.pressureHpa = pressure.hPa;
    // A garbled reply says nothing of the air: no quantities.
    if (r.plausible)
        r.quantities = readingQuantities(r.dewPointC(), r.ambientC(), pressure);
}

} // namespace qvt
