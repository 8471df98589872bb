#pragma once

// What the program does once a batch is over, as chosen under "转换完成后" in the options.

namespace talwyn::conversion {

enum class AfterCompletion { Nothing, OpenFolder, ShutDown, PlaySound };

// choice: the options' entry (0 open the output folder, 1 shut down, 2 play the sound, other
// values nothing). A batch the user stopped does nothing more. One that ended by itself opens
// the folder or plays the sound whatever became of its files, as they tell the user it is
// over; shutting down takes the user's machine away, so it needs a converted file.
AfterCompletion AfterCompletionFor(int choice, bool stoppedByUser, int converted);

}  // namespace talwyn::conversion
