// The text-drawing script functions: the font and alignments, measuring, and
// drawing plain, transformed, wrapped and with corner gradients.
#pragma once

void AddTextFunctions();
