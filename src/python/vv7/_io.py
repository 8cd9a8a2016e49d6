"""I/O by name: board digital and analog lines, tool lines and tool power."""

import threading
from typing import TYPE_CHECKING, Dict, Iterator, List, Optional, Tuple, Union

import verivovarov7 as _module

from . import _convert, _native
from .errors import ArgumentError, ArgumentTypeError
from .records import IoType, ToolLineDirection, ToolPower

if TYPE_CHECKING:
    from .robot import Robot

_BAD_PARAMETER = 10002
# What the control box's analog outputs take, V.
_ANALOG_MIN = 0.0
_ANALOG_MAX = 10.0


class BoardLines:
    """The board lines of one direction and kind (controller and user), by name.

    Digital lines read and take bools, analog lines floats (V)."""

    def __init__(self, robot: "Robot", kinds: Tuple[IoType, IoType], digital: bool, writable: bool) -> None:
        self._robot = robot
        self._kinds = kinds
        self._digital = digital
        self._writable = writable
        self._types: Optional[Dict[str, IoType]] = None
        self._lock = threading.Lock()

    def _catalogue(self) -> Dict[str, IoType]:
        """Name to kind, read from the controller once it answered (a failed read
        raises and is tried again next time)."""
        self._robot._ensure_open("get_board_io_config")
        with self._lock:
            if self._types is None:
                types: Dict[str, IoType] = {}
                for kind in self._kinds:
                    outcome = _native.board_io_config(self._robot.handle, int(kind))
                    for entry in self._robot._outcome(outcome, "get_board_io_config"):
                        types[entry["name"]] = kind
                self._types = types
            return self._types

    def _type_of(self, name: str, function: str) -> IoType:
        if not isinstance(name, str):
            raise ArgumentTypeError(_BAD_PARAMETER, function, f"an I/O line is named by text, not {name!r}")
        found = self._catalogue().get(name)
        if found is None:
            raise ArgumentError(_BAD_PARAMETER, function, f"no such I/O line: {name!r}",
                                robot=self._robot.address)
        return found

    def __getitem__(self, name: str) -> Union[bool, float]:
        kind = self._type_of(name, "get_board_io_status")
        value = self._robot._outcome(_native.board_io_status(self._robot.handle, int(kind), name),
                                     "get_board_io_status")
        return value != 0 if self._digital else value

    def __setitem__(self, name: str, value: Union[bool, float]) -> None:
        if not self._writable:
            raise ArgumentError(_BAD_PARAMETER, "set_board_io_status", f"{name!r} is an input")
        if self._digital:
            level = 1.0 if _digital_level(value, "set_board_io_status") else 0.0
        else:
            level = _convert.number(value, "analog output", "set_board_io_status")
            if not _ANALOG_MIN <= level <= _ANALOG_MAX:
                raise ArgumentError(_BAD_PARAMETER, "set_board_io_status",
                                    f"an analog output takes {_ANALOG_MIN} to {_ANALOG_MAX} V, not {level}")
        kind = self._type_of(name, "set_board_io_status")
        self._robot._check(_module.set_board_io_status(self._robot.handle, int(kind), name, level),
                           "set_board_io_status")

    def names(self) -> List[str]:
        """The names of these lines, as the controller lists them."""
        return sorted(self._catalogue())

    def __iter__(self) -> Iterator[str]:
        return iter(self.names())


class ToolLines:
    """The tool flange's digital lines ("T_DI/O_00".."T_DI/O_03", each an input or an
    output), read and set as bools, or its analog inputs ("T_AI_00", "T_AI_01", V), by name."""

    def __init__(self, robot: "Robot", prefix: str, count: int, digital: bool, writable: bool) -> None:
        self._robot = robot
        self._names = [f"{prefix}{n:02d}" for n in range(count)]
        self._digital = digital
        self._writable = writable

    def _check_name(self, name: str, function: str) -> None:
        self._robot._ensure_open(function)
        if name not in self._names:
            raise ArgumentError(_BAD_PARAMETER, function, f"no such tool line: {name!r} (lines: {self._names})",
                                robot=self._robot.address)

    def __getitem__(self, name: str) -> Union[bool, float]:
        self._check_name(name, "get_tool_io_status")
        value = self._robot._outcome(_native.tool_io_status(self._robot.handle, name), "get_tool_io_status")
        return value != 0 if self._digital else value

    def __setitem__(self, name: str, value: bool) -> None:
        if not self._writable:
            raise ArgumentError(_BAD_PARAMETER, "set_tool_do_status", f"{name!r} is an input")
        level = _digital_level(value, "set_tool_do_status")
        self._check_name(name, "set_tool_do_status")
        self._robot._check(_module.set_tool_do_status(self._robot.handle, name, 1 if level else 0),
                           "set_tool_do_status")

    def names(self) -> List[str]:
        """The names of these lines."""
        return list(self._names)

    def __iter__(self) -> Iterator[str]:
        return iter(self.names())


def _digital_level(value: object, function: str) -> bool:
    """A digital level: a bool, or the numbers 0 and 1 (text such as "0" is refused)."""
    if isinstance(value, bool) or (isinstance(value, (int, float)) and value in (0, 1)):
        return bool(value)
    raise ArgumentTypeError(_BAD_PARAMETER, function, f"a digital line takes True/False (or 1/0), not {value!r}")


class RobotIo:
    """robot.io: `di`, `do`, `ai`, `ao` (board lines by name), `tool_do`, `tool_di` and
    `tool_ai` (tool lines by name), `tool_power` and `set_tool_line`."""

    def __init__(self, robot: "Robot") -> None:
        self._robot = robot
        self.di = BoardLines(robot, (IoType.CONTROLLER_DI, IoType.USER_DI), True, False)
        self.do = BoardLines(robot, (IoType.CONTROLLER_DO, IoType.USER_DO), True, True)
        self.ai = BoardLines(robot, (IoType.CONTROLLER_AI, IoType.USER_AI), False, False)
        self.ao = BoardLines(robot, (IoType.CONTROLLER_AO, IoType.USER_AO), False, True)
        self.tool_do = ToolLines(robot, "T_DI/O_", 4, True, True)
        self.tool_di = ToolLines(robot, "T_DI/O_", 4, True, False)
        self.tool_ai = ToolLines(robot, "T_AI_", 2, False, False)

    @property
    def tool_power(self) -> Union[ToolPower, int]:
        """The tool supply: OFF, V12 or V24."""
        number = self._robot._outcome(_native.tool_power_type(self._robot.handle), "get_tool_power_type")
        try:
            return ToolPower(number)
        except ValueError:
            return number

    @tool_power.setter
    def tool_power(self, power: int) -> None:
        result = _module.set_tool_power_type(self._robot.handle, int(power))
        if result is None:
            raise ArgumentError(_BAD_PARAMETER, "set_tool_power_type", f"no tool supply {power!r}")
        self._robot._check(result, "set_tool_power_type")

    @property
    def tool_voltage(self) -> float:
        """The tool supply voltage now, V."""
        return self._robot._outcome(_native.tool_power_voltage(self._robot.handle), "get_tool_power_voltage")

    def set_tool_line(self, line: int, direction: ToolLineDirection) -> None:
        """Makes tool digital line 0-3 an input or an output."""
        self._robot._check(_module.set_tool_io_type(self._robot.handle, int(line), int(direction)),
                           "set_tool_io_type")
