"""I/O by name: board digital and analog lines, tool lines and tool power."""

import threading
from typing import TYPE_CHECKING, Dict, Iterator, List, Optional, Tuple, Union

import verivovarov7 as _module

from .errors import ArgumentError
from .records import IoType, ToolLineDirection, ToolPower

if TYPE_CHECKING:
    from .robot import Robot

_BAD_PARAMETER = 10002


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
        """Name to kind, read from the controller once."""
        with self._lock:
            if self._types is None:
                types: Dict[str, IoType] = {}
                for kind in self._kinds:
                    for entry in _module.get_board_io_config(self._robot.handle, int(kind)) or []:
                        types[entry["name"]] = kind
                self._types = types
            return self._types

    def _type_of(self, name: str, function: str) -> IoType:
        found = self._catalogue().get(name)
        if found is None:
            raise ArgumentError(_BAD_PARAMETER, function, f"no such I/O line: {name!r}")
        return found

    def __getitem__(self, name: str) -> Union[bool, float]:
        kind = self._type_of(name, "get_board_io_status")
        value = self._robot._value(_module.get_board_io_status(self._robot.handle, int(kind), name),
                                   "get_board_io_status")
        return value != 0 if self._digital else value

    def __setitem__(self, name: str, value: Union[bool, float]) -> None:
        if not self._writable:
            raise ArgumentError(_BAD_PARAMETER, "set_board_io_status", f"{name!r} is an input")
        kind = self._type_of(name, "set_board_io_status")
        level = (1.0 if value else 0.0) if self._digital else float(value)
        self._robot._check(_module.set_board_io_status(self._robot.handle, int(kind), name, level),
                           "set_board_io_status")

    def names(self) -> List[str]:
        """The names of these lines, as the controller lists them."""
        return sorted(self._catalogue())

    def __iter__(self) -> Iterator[str]:
        return iter(self.names())


class ToolLines:
    """The tool flange's digital lines ("T_DI/O_00".."T_DI/O_03") or analog inputs, by name."""

    def __init__(self, robot: "Robot", writable: bool) -> None:
        self._robot = robot
        self._writable = writable

    def __getitem__(self, name: str) -> float:
        return self._robot._value(_module.get_tool_io_status(self._robot.handle, name), "get_tool_io_status")

    def __setitem__(self, name: str, value: bool) -> None:
        if not self._writable:
            raise ArgumentError(_BAD_PARAMETER, "set_tool_do_status", f"{name!r} is an input")
        self._robot._check(_module.set_tool_do_status(self._robot.handle, name, 1 if value else 0),
                           "set_tool_do_status")


class RobotIo:
    """robot.io: `di`, `do`, `ai`, `ao` (board lines by name), `tool_do`, `tool_di` and
    `tool_ai` (tool lines by name), `tool_power` and `set_tool_line`."""

    def __init__(self, robot: "Robot") -> None:
        self._robot = robot
        self.di = BoardLines(robot, (IoType.CONTROLLER_DI, IoType.USER_DI), True, False)
        self.do = BoardLines(robot, (IoType.CONTROLLER_DO, IoType.USER_DO), True, True)
        self.ai = BoardLines(robot, (IoType.CONTROLLER_AI, IoType.USER_AI), False, False)
        self.ao = BoardLines(robot, (IoType.CONTROLLER_AO, IoType.USER_AO), False, True)
        self.tool_do = ToolLines(robot, True)
        self.tool_di = ToolLines(robot, False)
        self.tool_ai = ToolLines(robot, False)

    @property
    def tool_power(self) -> Union[ToolPower, int]:
        """The tool supply: OFF, V12 or V24."""
        number = self._robot._value(_module.get_tool_power_type(self._robot.handle), "get_tool_power_type")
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
        return self._robot._value(_module.get_tool_power_voltage(self._robot.handle), "get_tool_power_voltage")

    def set_tool_line(self, line: int, direction: ToolLineDirection) -> None:
        """Makes tool digital line 0-3 an input or an output."""
        self._robot._check(_module.set_tool_io_type(self._robot.handle, int(line), int(direction)),
                           "set_tool_io_type")
