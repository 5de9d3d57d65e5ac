#pragma once

class TForm1;
class TAmplific;
class TPrismTools;

// The adjustment mode, the SPR position calibration tool and the amplification tool.
void connectCalibrationTools(TForm1& form);

// The tool windows, when they exist.
TPrismTools* prismToolsWindow(TForm1& form);
TAmplific* amplificationWindow(TForm1& form);
