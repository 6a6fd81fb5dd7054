// What the worst stored input that the bounds still accept costs: restoring a plug-in
// state, opening the settings store on a settings file, and saving into that file. Run
// with tools/run-benchmarks.sh (a Release build, in a private network, with a HOME of
// its own); the goal is at most 20 ms for each. The shapes, and why they are the costly
// ones, are in WorstStoredInput.h; each is checked to be taken whole before it is measured.
//
// The benchmarks named "InANewProcess" time the first of each operation in a process of
// its own (NewProcessTiming.h): the others repeat it in one process, where JUCE's pool
// of names already holds the names of the text from the second time on.

#include <benchmark/benchmark.h>

#include "NewProcessTiming.h"
#include "WorstStoredInput.h"

#include "engine/SettingsFileText.h"
#include "engine/SettingsStore.h"
#include "engine/VantuAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace
{
    juce::File settingsFile()   { return SettingsStore::getOptions().getDefaultFile(); }

    /** Where a new process finds the file another program writes, or the state a host
        restores. */
    juce::File sideFile()       { return settingsFile().getSiblingFile ("benchmark-side-file"); }

    /** Checks the file is taken whole, else fails the benchmark; true when it may run. */
    bool isTakenWhole (benchmark::State& state, int kind)
    {
        const auto why = WorstStoredInput::whyNotTakenWhole (WorstStoredInput::file (kind));

        if (why.isNotEmpty())
            state.SkipWithError ((juce::String (WorstStoredInput::fileKindName (kind)) + ": " + why).toRawUTF8());

        return why.isEmpty();
    }

    bool isAcceptedState (benchmark::State& state, int kind)
    {
        const auto& blob = WorstStoredInput::state (kind);

        if (StoredTextCheck::isSafeToRestore (blob.getData(), (int) blob.getSize()))
            return true;

        state.SkipWithError ((juce::String (WorstStoredInput::stateKindName (kind)) + ": the state is refused").toRawUTF8());
        return false;
    }

    void replaceFile (const juce::File& file, const juce::MemoryBlock& bytes)
    {
        file.getParentDirectory().createDirectory();

        if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
            std::abort();
    }

    /** The store opened afresh on this file. */
    void openOn (const juce::MemoryBlock& bytes)
    {
        SettingsStore::deleteInstance();
        replaceFile (settingsFile(), bytes);
        getSettingsFile();
    }

    juce::String label (const char* kind, size_t bytes)
    {
        return juce::String (kind) + ", " + juce::String (bytes) + " bytes";
    }

    juce::String fileLabel (int kind)
    {
        return label (WorstStoredInput::fileKindName (kind), WorstStoredInput::file (kind).getSize());
    }

    /** True when the file now holds every key, with this brightness. */
    bool holdsTheSave (int brightness)
    {
        const auto back = SettingsFileText::read (settingsFile());
        return back.values.size() == SettingsFileText::maxKeys && back.values["bright"] == juce::String (brightness);
    }

    int nextBrightness (int brightness)   { return brightness == 100 ? 5 : brightness + 1; }

    /** In a new process: one operation on what the benchmark left in its HOME. */
    int runRequested (const juce::String& operation)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        double milliseconds = 0;
        juce::String check;

        if (operation == "open")
        {
            milliseconds = NewProcessTiming::millisecondsOf ([] { getSettingsFile(); });
            check = juce::String (getSettingsFile()->getAllProperties().size()) + "-keys";
        }
        else if (operation == "save-over")
        {
            // Opened on the file there now, which another program then replaces.
            VantuAudioProcessor processor;
            juce::MemoryBlock othersFile;
            sideFile().loadFileAsData (othersFile);
            replaceFile (settingsFile(), othersFile);
            processor.brightness.store (77);

            milliseconds = NewProcessTiming::millisecondsOf ([&processor] { processor.saveSettings(); });
            check = holdsTheSave (77) ? "saved" : "not-saved";
        }
        else if (operation == "restore")
        {
            VantuAudioProcessor processor;
            juce::MemoryBlock blob;
            sideFile().loadFileAsData (blob);

            milliseconds = NewProcessTiming::millisecondsOf ([&] { processor.setStateInformation (blob.getData(), (int) blob.getSize()); });
            check = "brightness-" + juce::String (processor.brightness.load());
        }
        else
        {
            return 2;
        }

        SettingsStore::deleteInstance();
        NewProcessTiming::report (milliseconds, check);
        return 0;
    }
}

//==============================================================================
static void RestoreTheWorstAcceptedState (benchmark::State& state)
{
    const auto kind = (int) state.range (0);

    if (! isAcceptedState (state, kind))
        return;

    const auto& blob = WorstStoredInput::state (kind);
    VantuAudioProcessor processor;

    // A restore that brings a lamp address saves the lamp settings: each one here saves
    // into the file as the standalone program leaves it.
    for (auto _ : state)
    {
        state.PauseTiming();
        openOn (WorstStoredInput::ordinaryFile());
        processor.brightness.store (5);
        state.ResumeTiming();

        processor.setStateInformation (blob.getData(), (int) blob.getSize());
    }

    if (processor.brightness.load() != 42 || SettingsFileText::read (settingsFile()).values["bright"] != "42")
        state.SkipWithError ("the state was refused, or its save did not reach the file");

    state.SetLabel (("with its save; " + label (WorstStoredInput::stateKindName (kind), blob.getSize())).toStdString());
}
BENCHMARK (RestoreTheWorstAcceptedState)->DenseRange (0, WorstStoredInput::numStateKinds - 1)->Unit (benchmark::kMillisecond);

static void OpenTheStoreOnTheWorstAcceptedFile (benchmark::State& state)
{
    const auto kind = (int) state.range (0);

    if (! isTakenWhole (state, kind))
        return;

    openOn (WorstStoredInput::file (kind));

    // The names it holds are in JUCE's pool from the second open on: see the first open
    // in a new process below.
    for (auto _ : state)
    {
        SettingsStore::deleteInstance();
        benchmark::DoNotOptimize (getSettingsFile());
    }

    if (getSettingsFile()->getAllProperties().size() != SettingsFileText::maxKeys)
        state.SkipWithError ("the file was refused");

    state.SetLabel (fileLabel (kind).toStdString());
}
BENCHMARK (OpenTheStoreOnTheWorstAcceptedFile)->DenseRange (0, WorstStoredInput::numFileKinds - 1)->Unit (benchmark::kMillisecond);

/** The first save after the store opened on the file: it reads the file again, merges and
    writes it in the writer's form, which may be cheaper to read, so each save starts from
    the file as it was. */
static void SaveIntoTheWorstAcceptedFile (benchmark::State& state)
{
    const auto kind = (int) state.range (0);

    if (! isTakenWhole (state, kind))
        return;

    VantuAudioProcessor processor;
    int brightness = 5;

    for (auto _ : state)
    {
        state.PauseTiming();
        openOn (WorstStoredInput::file (kind));
        processor.brightness.store (brightness = nextBrightness (brightness));
        state.ResumeTiming();

        processor.saveSettings();
    }

    if (! holdsTheSave (brightness))
        state.SkipWithError ("the save did not reach the file");

    state.SetLabel (fileLabel (kind).toStdString());
}
BENCHMARK (SaveIntoTheWorstAcceptedFile)->DenseRange (0, WorstStoredInput::numFileKinds - 1)->Unit (benchmark::kMillisecond);

/** The store opened on an ordinary file, which another program then replaced with its own:
    the save reads that file and takes in every key it changed. */
static void SaveOverAnotherProgramsFile (benchmark::State& state)
{
    const auto kind = (int) state.range (0);

    if (! isTakenWhole (state, kind))
        return;

    VantuAudioProcessor processor;
    int brightness = 5;

    for (auto _ : state)
    {
        state.PauseTiming();
        openOn (WorstStoredInput::ordinaryFile());
        replaceFile (settingsFile(), WorstStoredInput::file (kind));
        processor.brightness.store (brightness = nextBrightness (brightness));
        state.ResumeTiming();

        processor.saveSettings();
    }

    if (! holdsTheSave (brightness))
        state.SkipWithError ("the save did not take the other program's keys, or did not reach the file");

    state.SetLabel (fileLabel (kind).toStdString());
}
BENCHMARK (SaveOverAnotherProgramsFile)->DenseRange (0, WorstStoredInput::numFileKinds - 1)->Unit (benchmark::kMillisecond);

//==============================================================================
// The same, each the first of its kind in a process: the time is that of the operation
// alone, as the new process measured it, without the process's start.

/** Runs the program again for each iteration, with fileBeforeEach as the settings file,
    and takes the time the new process reports for the operation. */
static void timeInNewProcesses (benchmark::State& state, const juce::MemoryBlock& fileBeforeEach,
                                const char* operation, const juce::String& expected, const juce::String& description)
{
    for (auto _ : state)
    {
        replaceFile (settingsFile(), fileBeforeEach);
        const auto seconds = NewProcessTiming::run (state, operation, expected);

        if (seconds < 0)
            return;

        state.SetIterationTime (seconds);
    }

    state.SetLabel (description.toStdString());
}

static void FirstOpenInANewProcess (benchmark::State& state)
{
    const auto kind = (int) state.range (0);

    if (! isTakenWhole (state, kind))
        return;

    SettingsStore::deleteInstance();
    timeInNewProcesses (state, WorstStoredInput::file (kind), "open", juce::String (SettingsFileText::maxKeys) + "-keys",
                        "the open alone, timed by the new process; " + fileLabel (kind));
}
BENCHMARK (FirstOpenInANewProcess)->DenseRange (0, WorstStoredInput::numFileKinds - 1)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);

static void FirstSaveOverAnotherProgramsFileInANewProcess (benchmark::State& state)
{
    const auto kind = (int) state.range (0);

    if (! isTakenWhole (state, kind))
        return;

    SettingsStore::deleteInstance();
    replaceFile (sideFile(), WorstStoredInput::file (kind));
    timeInNewProcesses (state, WorstStoredInput::ordinaryFile(), "save-over", "saved",
                        "the save alone, timed by the new process; " + fileLabel (kind));
}
BENCHMARK (FirstSaveOverAnotherProgramsFileInANewProcess)->DenseRange (0, WorstStoredInput::numFileKinds - 1)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);

static void FirstRestoreInANewProcess (benchmark::State& state)
{
    const auto kind = (int) state.range (0);

    if (! isAcceptedState (state, kind))
        return;

    SettingsStore::deleteInstance();
    replaceFile (sideFile(), WorstStoredInput::state (kind));

    // With the settings file as the standalone program leaves it: the restore saves into it.
    timeInNewProcesses (state, WorstStoredInput::ordinaryFile(), "restore", "brightness-42",
                        "the restore and its save alone, timed by the new process; "
                            + label (WorstStoredInput::stateKindName (kind), WorstStoredInput::state (kind).getSize()));
}
BENCHMARK (FirstRestoreInANewProcess)->DenseRange (0, WorstStoredInput::numStateKinds - 1)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // Run again by a benchmark above, for one operation: in that benchmark's HOME.
    const auto operation = NewProcessTiming::requestedOperation (argc, argv);

    if (operation.isNotEmpty())
        return runRequested (operation);

    // The settings file is this run's own, never the user's.
    const auto home = juce::File::createTempFile ("korvalin-benchmark-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize (&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        SettingsStore::deleteInstance();
    }

    home.deleteRecursively();
    return result;
}
