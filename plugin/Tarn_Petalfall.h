// "Orin Petalfall": eight-petalled glowing flowers drift down, sway and spin
// around the performer and gather where the body is; the body is tinted and
// rim-lit in the palette's colour and sprinkled with dust. Everything it
// draws is its fragment code; the framework does the rest.
#pragma once

#include "framework/FXBase.h"

class Tarn_Petalfall : public orin::FXBase {
public:
    Tarn_Petalfall();
    ~Tarn_Petalfall() override;
};
