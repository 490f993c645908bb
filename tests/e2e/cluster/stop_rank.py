# Stops rank 2 in frame 5, as a crash (STOP=kill) or a hang (STOP=hang) would, or as a signal
# that interrupts its script does (STOP=interrupt); or ends the run on every rank in frame 5
# through sys.exit(3) (STOP=exit); or ends the run on rank 2 alone while its graph is built,
# through sys.exit() (STOP=build-exit) or a signal (STOP=build-interrupt); or ends rank 2 in
# frame 5 at once, without exit handlers, right after a line to standard error (STOP=abrupt); or
# limits rank 2's files to 16 bytes, so that its first frame of the trace cannot be written
# (STOP=file-limit); or has a thread of rank 2 signal its process in frame 5 once the callback
# returned, while no Python code of a graph runs (STOP=signal-later), and then loop for ever in
# the next frame, which the master still sends (STOP=signal-later-loop).
import os
import resource
import signal
import sys
import threading
import time

if os.environ.get("OMPI_COMM_WORLD_RANK") == "2":
    if os.environ.get("STOP") == "build-exit":
        sys.exit()
    if os.environ.get("STOP") == "file-limit":
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (16, 16))
    if os.environ.get("STOP") == "build-interrupt":
        os.kill(os.getpid(), signal.SIGTERM)
        while True:
            pass


def setup(node):
    node.registerInPortFloat("time")
    node.registerOutPortFloat("out")
    state = {"frame": 0}

    def evaluate():
        stop = os.environ.get("STOP")
        if state["frame"] == 5 and stop == "exit":
            sys.exit(3)
        in_frame_5_of_rank_2 = state["frame"] == 5 and os.environ.get("OMPI_COMM_WORLD_RANK") == "2"
        rank_2 = os.environ.get("OMPI_COMM_WORLD_RANK") == "2"
        if state["frame"] == 6 and rank_2 and stop == "signal-later-loop":
            while True:
                pass
        if in_frame_5_of_rank_2 and stop in ("signal-later", "signal-later-loop"):
            # The thread goes on once the callback returned, and runs once the main loop lets go
            # of the interpreter, to draw the frame.
            returned = threading.Lock()
            returned.acquire()
            state["returned"] = returned

            def signal_later():
                with returned:
                    # When the thread runs depends on the machine: the test reads where the
                    # signal came, as the number of frames whose scripts had run by then.
                    with open(os.environ["SIGNALLED_AFTER"], "w") as frames:
                        frames.write(str(state["frame"]))
                    os.kill(os.getpid(), signal.SIGTERM)

            threading.Thread(target=signal_later).start()
        elif in_frame_5_of_rank_2:
            if stop == "kill":
                os.kill(os.getpid(), signal.SIGKILL)
            if stop == "abrupt":
                sys.stderr.write("ending abruptly\n")
                sys.stderr.flush()
                os._exit(3)
            if stop == "interrupt":
                os.kill(os.getpid(), signal.SIGTERM)
                while True:
                    pass
            time.sleep(3600)
        # The sphere brightens for 8 frames, then starts again dark: a colour that saturated would
        # leave the later frames out of the trace.
        node.setOutPortValue("out", 0.125 * (state["frame"] % 8))
        state["frame"] += 1
        if "returned" in state:
            state.pop("returned").release()

    node.registerEvalCallback(evaluate)


setup(dfnNode)
