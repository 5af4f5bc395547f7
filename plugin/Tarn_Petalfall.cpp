/*
 * Declares the effect's nine parameters with defaults and ranges, then hands the framework its
 * fragment source, debris material 2 and a person-alpha mask default.
 */
#include "plugin/Tarn_Petalfall.h"

#include "plugin_glsl.h"

using ffgl::ParamOption;
using ffgl::ParamRange;

Tarn_Petalfall::Tarn_Petalfall() {
    AddParam(ParamOption("Palette", {"Purple", "Pink", "Gold", "Cyan"}, 0));
    // ParamRange arguments read as name, default, minimum, maximum: Size defaults to 0.085 within
    // 0.02 to 0.2.
    AddParam(ParamRange("Size", 0.085f, 0.02f, 0.2f));
    AddParam(ParamRange("Density", 0.45f, 0.0f, 1.0f));
    AddParam(ParamRange("Drift", 0.66f, 0.0f, 2.0f));
    AddParam(ParamRange("Glow", 0.6f, 0.0f, 1.0f));
    AddParam(ParamRange("Body_Tint", 0.6f, 0.0f, 1.0f));
    AddParam(ParamRange("Spin", 0.3f, 0.0f, 2.0f));
    AddParam(ParamRange("Volume_3D", 0.0f, 0.0f, 1.0f));
    AddParam(ParamRange("Mix", 1.0f, 0.0f, 1.0f));
    // Debris material 2 ("Leaf Paper") for "Auto"; person scope, alpha mask.
    ConfigureEffect(orin::glsl::petalfall, 2, orin::MaskDefault::PersonAlpha);
}

Tarn_Petalfall::~Tarn_Petalfall() = default;
