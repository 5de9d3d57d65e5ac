#pragma once

class TForm1;

// The adjustment mode, the SPR position calibration tool and the amplification tool.
void connectCalibrationTools(TForm1& form);
