#pragma once
#include "BackgroundRun.h"
#include "MapBound.h"

#include <functional>
#include <optional>
#include <vector>

// Computes the lower bound of a copy of the map off the user-interface
// thread, as a background run does.
class CBoundRun : public CBackgroundRun {
    Q_OBJECT
public:
    explicit CBoundRun(QWidget* window);
    ~CBoundRun() override;

    // Called on the user-interface thread with the finished bound.
    std::function<void(const MapBound& bound)> onResult;

    // False when a run is already going. `instance`, when it describes the
    // cities, gives the distances.
    bool Start(std::vector<CityPos> cities, std::optional<TsplibInstance> instance);

private:
    QString ProgressLabel() const override;
    void HandBack(bool keep) override;
    void Release() override;

    std::vector<CityPos> m_cities;
    std::optional<TsplibInstance> m_instance;
    MapBound m_bound;
};
