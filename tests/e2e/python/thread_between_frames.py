# A thread that the script starts counts its steps taken while the main thread runs no Python
# code; the callback prints that count in every frame. The thread always wants the interpreter's
# lock, and with the shortest switch interval it asks for it at once: after the script's run, the
# count grows only if the program lets go of the lock outside Python code, as while it draws.
# The test runs FRAMES frames; the last one stops the thread, so that none runs at the end.
import sys
import threading

FRAMES = 40
sys.setswitchinterval(1e-6)
MAIN_THREAD = threading.main_thread().ident
state = {"steps": 0, "frames": 0, "stop": False}


def work(state=state):
    while not state["stop"]:
        if MAIN_THREAD not in sys._current_frames():
            state["steps"] += 1


thread = threading.Thread(target=work, daemon=True)
thread.start()


def evaluate(state=state, thread=thread):
    print(state["steps"])
    state["frames"] += 1
    if state["frames"] == FRAMES:
        state["stop"] = True
        thread.join()


dfnNode.registerEvalCallback(evaluate)
