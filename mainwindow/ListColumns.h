#pragma once

// The columns of the main window's two lists by meaning; ListBox itself counts them by number.

// A machine row of VM_Listbox: its cells...
namespace MachineCell {
constexpr int Running = 0; // " " while the machine runs, "" otherwise
constexpr int DisplayName = 1;
constexpr int DisplayPath = 2;
constexpr int Host = 3; // "" for a local machine
constexpr int Count = 4;
} // namespace MachineCell

// ...its cell tags...
namespace MachineCellTag {
constexpr int Missing = 0; // " " while the machine cannot be found
constexpr int Name = 1;    // file or bundle name
constexpr int Path = 2;    // full native path; for a remote machine the path as vmrun lists it
} // namespace MachineCellTag

// ...and its help tags: the missing text stands in DisplayName to DisplayPath (local) or to Host
// (remote).
namespace MachineHelpTag {
constexpr int Failure = MachineCell::DisplayName; // the text of the last failed capture or process listing
} // namespace MachineHelpTag

// A process row of Process_Listbox; the last three cells are copies of its machine row's.
namespace ProcessCell {
constexpr int Id = 0;
constexpr int Owner = 1;
constexpr int Command = 2;
constexpr int DisplayName = 3; // "Virtual Machine"
constexpr int DisplayPath = 4; // "Path"
constexpr int Host = 5;        // "Remote Host"
constexpr int Count = 6;
} // namespace ProcessCell

// Copies of the machine row's MachineCellTag::Name and MachineCellTag::Path.
namespace ProcessCellTag {
constexpr int Name = 3;
constexpr int Path = 4;
} // namespace ProcessCellTag
