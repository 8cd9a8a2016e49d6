// The fleet page: subscribes to vv7/# over MQTT on WebSockets and shows every
// robot that a gateway publishes as a card, grouped by cell, updating live.
// Topics: vv7/<cell>/<robot>/{online,state,joints,events}; cmd/... is never read.
'use strict';

const kEventsShown = 5;
const params = new URLSearchParams(window.location.search);
const brokerUrl = params.get('broker') || `ws://${window.location.hostname || '127.0.0.1'}:9001`;

const fleet = {
  cells: new Map(),  // cell -> Map(robot -> {online, state, joints, events})
  stats: { messages: 0, connected: false, renders: 0 },
};
window.fleet = fleet;

function robotOf(cell, name) {
  if (!fleet.cells.has(cell)) fleet.cells.set(cell, new Map());
  const robots = fleet.cells.get(cell);
  if (!robots.has(name)) robots.set(name, { online: null, state: null, joints: null, events: [] });
  return robots.get(name);
}

function parse(text) {
  try {
    return JSON.parse(text);
  } catch (e) {
    return null;
  }
}

function take(topic, payload) {
  const levels = topic.split('/');
  if (levels.length !== 4 || levels[0] !== 'vv7') return false;
  const [, cell, name, kind] = levels;
  const text = new TextDecoder().decode(payload);
  const robot = robotOf(cell, name);
  switch (kind) {
    case 'online':
      robot.online = text === 'true';
      return true;
    case 'state':
      robot.state = parse(text);
      return true;
    case 'joints':
      robot.joints = parse(text);
      return true;
    case 'events': {
      const event = parse(text);
      if (event) {
        robot.events.unshift(event);
        robot.events.length = Math.min(robot.events.length, kEventsShown);
      }
      return true;
    }
    default:
      return false;
  }
}

const fixed = (values, digits) => (values || []).map((v) => (v === null ? '-' : v.toFixed(digits))).join(' ');
const yesNo = (value) => (value === null || value === undefined ? '?' : value ? 'yes' : 'no');

function stateText(state) {
  if (!state) return 'no state yet';
  const model = state.model ? `type ${state.model.type}` : '?';
  return `connected ${yesNo(state.connected)}  power ${yesNo(state.power)}  started ${yesNo(state.started)}\n` +
    `robot state ${state.robot_state ?? '?'}  model ${model}\n` +
    `collision ${yesNo(state.collision)}`;
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function card(cell, name, robot) {
  const node = element('article', 'card');
  node.dataset.cell = cell;
  node.dataset.robot = name;
  node.dataset.online = String(robot.online === true);
  const title = element('h3', '', name);
  title.append(element('span', 'online', robot.online === true ? 'online' : 'offline'));
  const state = element('div', 'state', stateText(robot.state));
  if (robot.state && robot.state.collision) state.classList.add('alarm');
  const joints = element('div', 'joints', robot.joints ? `joints ${fixed(robot.joints.joints, 4)}` : 'joints -');
  const pose = element('div', 'pose', robot.joints
    ? `flange ${fixed(robot.joints.pos, 4)} m  speed ${robot.joints.speed === null ? '-' : robot.joints.speed.toFixed(3)} m/s`
    : 'flange -');
  const events = element('ol', 'events');
  for (const event of robot.events) {
    const item = element('li', '', `${event.type}/${event.code} ${event.text}`);
    item.dataset.type = event.type;
    events.append(item);
  }
  node.append(title, state, joints, pose, events);
  return node;
}

function render() {
  const main = document.getElementById('cells');
  const sections = [];
  for (const cell of [...fleet.cells.keys()].sort()) {
    const section = element('section', 'cell');
    section.dataset.cell = cell;
    section.append(element('h2', '', `cell ${cell}`));
    const cards = element('div', 'cards');
    const robots = fleet.cells.get(cell);
    for (const name of [...robots.keys()].sort()) cards.append(card(cell, name, robots.get(name)));
    section.append(cards);
    sections.push(section);
  }
  main.replaceChildren(...sections);
  fleet.stats.renders += 1;
}

// At most one render per browser frame, however many messages come.
let renderPending = false;
function scheduleRender() {
  if (renderPending) return;
  renderPending = true;
  requestAnimationFrame(() => {
    renderPending = false;
    render();
  });
}

function setStatus(status) {
  const badge = document.getElementById('broker-status');
  badge.dataset.status = status;
  badge.textContent = status;
  fleet.stats.connected = status === 'connected';
}

document.getElementById('broker-url').textContent = brokerUrl;
const client = mqtt.connect(brokerUrl, {
  username: params.get('user') || undefined,
  password: params.get('password') || undefined,
  clientId: `vv7-fleet-${Math.random().toString(16).slice(2, 10)}`,
  reconnectPeriod: 2000,
});
client.on('connect', () => {
  setStatus('connected');
  client.subscribe('vv7/#', { qos: 1 });
});
client.on('close', () => setStatus('offline'));
client.on('message', (topic, payload) => {
  fleet.stats.messages += 1;
  if (take(topic, payload)) scheduleRender();
});
