// Parameter descriptions an effect registers: a range parameter (plain
// float values between min and max) or an option parameter (a list of labels;
// its value is the selected label's index as a float).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ffgl {

class ParamRange {
public:
    ParamRange(std::string name, float defaultValue, float minValue, float maxValue)
        : name_(std::move(name)), default_(defaultValue), min_(minValue), max_(maxValue) {}

    const std::string& name() const { return name_; }
    float defaultValue() const { return default_; }
    float minValue() const { return min_; }
    float maxValue() const { return max_; }

private:
    std::string name_;
    float default_;
    float min_;
    float max_;
};

class ParamOption {
public:
    ParamOption(std::string name, std::vector<std::string> labels, unsigned defaultIndex)
        : name_(std::move(name)), labels_(std::move(labels)), defaultIndex_(defaultIndex) {}

    const std::string& name() const { return name_; }
    const std::vector<std::string>& labels() const { return labels_; }
    unsigned defaultIndex() const { return defaultIndex_; }

private:
    std::string name_;
    std::vector<std::string> labels_;
    unsigned defaultIndex_;
};

}  // namespace ffgl
