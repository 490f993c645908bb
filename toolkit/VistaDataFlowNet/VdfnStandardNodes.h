#pragma once

class VdfnNodeFactory;
class VdfnObjectRegistry;

// Registers the toolkit's own node types: "Timer", "Constant", "Compose3DVector",
// "Decompose3DVector", "Action" (which reaches objects of pRegistry by name), the arithmetic
// "Add", "Subtract", "Multiply", "Divide", "Clamp" and "Lerp", and "Sine". The kernel calls
// it when it initialises, before the application registers its own types.
void VdfnRegisterStandardNodes(VdfnNodeFactory* pFactory, VdfnObjectRegistry* pRegistry);
