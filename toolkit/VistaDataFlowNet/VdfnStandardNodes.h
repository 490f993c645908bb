#pragma once

class VdfnInputState;
class VdfnNodeFactory;
class VdfnObjectRegistry;

// Registers the toolkit's own node types: "Timer", "Constant", "Compose3DVector",
// "Decompose3DVector", "Action" (which reaches objects of pRegistry by name), the arithmetic
// "Add", "Subtract", "Multiply", "Divide", "Clamp" and "Lerp", and "Sine". The kernel calls
// it when it initialises, before the application registers its own types.
void VdfnRegisterStandardNodes(VdfnNodeFactory* pFactory, VdfnObjectRegistry* pRegistry);

// Registers the input node types "Keyboard" and "Mouse", which read pInput. The kernel calls it
// with the state it fills from the window's events; pInput must outlive every node made.
void VdfnRegisterInputNodes(VdfnNodeFactory* pFactory, const VdfnInputState* pInput);
