# A thread that the script starts counts its steps taken while the main thread runs no Python
# code; the callback prints that count in every frame. The thread always wants the interpreter's
# lock, and with the shortest switch interval it asks for it at once: after the script's run, the
# count grows only if the program lets go of the lock outside Python code, as while it draws.
import sys
import threading

sys.setswitchinterval(1e-6)
MAIN_THREAD = threading.main_thread().ident
state = {"steps": 0}


def work(state=state):
    while True:
        if MAIN_THREAD not in sys._current_frames():
            state["steps"] += 1


threading.Thread(target=work, daemon=True).start()


def evaluate(state=state):
    print(state["steps"])


dfnNode.registerEvalCallback(evaluate)
