"use strict";
// The register service's web panel: the registers, one register's actions and tape, the last tasks
// and a task's live view. Talks only to this service; nothing is loaded from elsewhere.

const KINDS = {
  "receipt": "Чек", "deposit": "Внесение", "withdraw": "Выплата", "x-report": "X-отчёт", "z-report": "Z-отчёт",
  "lines": "Текст", "drawer": "Денежный ящик", "display": "Дисплей"
};
const STATES = { "queued": "в очереди", "running": "выполняется", "done": "выполнено", "failed": "не выполнено",
                 "unknown": "неизвестно" };
const SHIFT_WARN_SECONDS = 23 * 3600;
const CLOCK_WARN_SECONDS = 4 * 60;
const PAPER_CODES = [5, 40];

const view = document.getElementById("view");
let timer = null;
let stream = null;

function el(tag, attrs, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (k === "class") e.className = v;
    else if (k.startsWith("on")) e.addEventListener(k.slice(2), v);
    else if (v !== undefined && v !== null && v !== false) e.setAttribute(k, v === true ? "" : v);
  }
  for (const c of children.flat(Infinity)) if (c !== null && c !== undefined) e.append(c instanceof Node ? c : String(c));
  return e;
}

async function api(method, path, body) {
  const init = { method, headers: {} };
  if (body !== undefined) {
    init.headers["Content-Type"] = "application/json";
    init.body = JSON.stringify(body);
  }
  const r = await fetch(path, init);
  const type = r.headers.get("Content-Type") || "";
  const data = type.includes("json") ? await r.json() : await r.text();
  return { status: r.status, data };
}

function duration(seconds) {
  const h = Math.floor(seconds / 3600), m = Math.floor((seconds % 3600) / 60);
  return h > 0 ? `${h} ч ${m} мин` : `${m} мин`;
}

function money(v) {
  return typeof v === "number" ? v.toFixed(2).replace(".", ",") + " ₽" : "—";
}

// What needs attention at a register, in words; empty when nothing does.
function attention(r) {
  const out = [];
  if (!r.connected) out.push(r.state === "connecting" ? "подключается" : "нет связи");
  if (r.journalOk === false) out.push("журнал заданий не записывается: печать остановлена");
  if (PAPER_CODES.includes(r.hardwareError)) out.push("нет бумаги");
  else if (r.hardwareError) out.push(r.hardwareErrorText || `ошибка ${r.hardwareError}`);
  if (r.shiftOpen && r.shiftAge > SHIFT_WARN_SECONDS) out.push(`смена открыта ${duration(r.shiftAge)}`);
  if (Math.abs(r.clockDifference || 0) > CLOCK_WARN_SECONDS) out.push(`часы расходятся на ${Math.round(r.clockDifference / 60)} мин`);
  return out;
}

function statusList(r) {
  const rows = [
    ["Связь", r.connected ? "есть" : "нет" + (r.detail ? ` (${r.detail})` : "")],
    ["Модель", r.model || "—"],
    ["Заводской номер", r.factoryNumber ?? "—"],
    ["Смена", r.shiftOpen === undefined ? "—" : r.shiftOpen ? `открыта, № ${r.shiftNumber}` +
      (r.shiftAge !== undefined ? `, ${duration(r.shiftAge)}` : "") : "закрыта"],
    ["Чеков в смене", r.checkCount ?? "—"],
    ["Наличные в ящике", money(r.drawerCash)],
    ["Выручка смены", money(r.shiftTurnover)],
    ["Часы кассы", r.clockDifference === undefined ? "—" : `${r.clockDifference >= 0 ? "+" : ""}${r.clockDifference} с`],
    ["В очереди", r.queueLength],
  ];
  return el("dl", { class: "status" }, rows.map(([k, v]) => [el("dt", {}, k), el("dd", {}, v)]));
}

function stop() {
  if (timer) clearInterval(timer);
  timer = null;
  if (stream) stream.close();
  stream = null;
}

// The list of registers.
async function showRegisters() {
  document.title = "Кассы";
  const grid = el("div", { class: "cards", id: "registers" });
  view.replaceChildren(el("h1", {}, "Кассы"), grid);
  const refresh = async () => {
    const { status, data } = await api("GET", "/registers");
    if (status !== 200) return;
    grid.replaceChildren(...data.map(r => {
      const warn = attention(r);
      return el("a", { class: "card" + (warn.length ? " attention" : ""), href: `#/r/${encodeURIComponent(r.id)}`,
                       "data-register": r.id },
        el("h2", {}, r.id), el("div", {}, r.model || r.device),
        el("div", {}, r.shiftOpen ? `Смена № ${r.shiftNumber} открыта` : r.shiftOpen === false ? "Смена закрыта" : ""),
        el("div", { class: warn.length ? "warn" : "ok" }, warn.length ? warn.join(", ") : "в порядке"));
    }));
  };
  const { status, data } = await api("GET", "/registers");
  if (status === 200) await Promise.all(data.map(r => api("GET", `/registers/${encodeURIComponent(r.id)}`)));
  await refresh();
  timer = setInterval(refresh, 3000);
}

function taskResult(answer) {
  if (!answer) return "";
  if (answer.ok && answer.status === "done") {
    const d = answer.document || {};
    return "Напечатано" + (d.total !== undefined ? `, сумма ${money(d.total)}` : "") +
      (d.checkCount !== undefined ? `, чек № ${d.checkCount}` : "");
  }
  if (answer.mayHavePrinted) return "Неизвестно, напечатан ли документ: проверьте ленту кассы. " + (answer.detail || "");
  return "Не напечатано: " + (answer.codeText || answer.detail || answer.title || "");
}

// A task's live view: state, prepare percentages, the confirmation prompt, a cancel button.
function liveTask(taskId, box, onEnd) {
  if (stream) stream.close();
  const state = el("div", { class: "task-state" }, "Задание отправлено");
  const bar = el("progress", { max: 100, value: 0, hidden: true });
  const prompt = el("div", { class: "prompt", hidden: true });
  const result = el("div", { class: "task-result" });
  const cancel = el("button", { class: "secondary", id: "cancel-task", onclick: async () => {
    cancel.disabled = true;
    const { data } = await api("DELETE", `/tasks/${taskId}`);
    if (data && data.title && data.status >= 400) result.textContent = data.detail || data.title;
  } }, "Отменить");
  box.replaceChildren(el("h2", {}, "Задание ", el("a", { href: `#/t/${taskId}` }, taskId.slice(0, 8))),
                      state, bar, prompt, result, el("div", { class: "actions" }, cancel));
  box.hidden = false;
  delete box.dataset.finished;
  box.dataset.task = taskId;
  const es = new EventSource(`/tasks/${taskId}/events`);
  stream = es;
  const on = (name, f) => es.addEventListener(name, e => f(JSON.parse(e.data)));
  on("running", () => { state.textContent = "Выполняется…"; });
  on("progress", e => { bar.hidden = false; bar.value = e.percent || 0; state.textContent = `Подготовка: ${e.percent}%`; });
  on("prompt", e => {
    prompt.hidden = false;
    prompt.textContent = [e.caption, e.text].filter(Boolean).join("\n");
    state.textContent = "Ожидается подтверждение на кассе";
  });
  on("prompt-closed", () => { prompt.hidden = true; });
  for (const end of ["done", "failed", "unknown"])
    on(end, e => {
      es.close();
      if (stream === es) stream = null;
      bar.hidden = true;
      prompt.hidden = true;
      cancel.hidden = true;
      state.textContent = STATES[end];
      state.className = "task-state " + end;
      box.dataset.finished = end;
      result.textContent = taskResult(e.answer);
      if (onEnd) onEnd(end);
    });
  es.onerror = () => { if (es.readyState === EventSource.CLOSED) state.textContent = "Поток событий прерван"; };
}

function askPassword(caption) {
  const dialog = document.getElementById("password-dialog");
  const input = document.getElementById("password-input");
  document.getElementById("password-caption").textContent = caption;
  input.value = "";
  return new Promise(resolve => {
    dialog.addEventListener("close", () => {
      const value = dialog.returnValue === "ok" ? input.value : null;
      input.value = "";  // never kept
      resolve(value);
    }, { once: true });
    dialog.showModal();
  });
}

// One register: its status, its actions, the live view of the task started here, its tape.
async function showRegister(id) {
  document.title = `Касса ${id}`;
  const status = el("div", { id: "status" });
  const live = el("div", { class: "live", id: "live", hidden: true });
  const message = el("div", { id: "message", class: "warn" });
  const tape = el("pre", { class: "tape", id: "tape" });
  const tapeBox = el("section", { hidden: true }, el("h2", {}, "Лента (эмулятор)"), tape);
  const amount = el("input", { type: "number", min: "0.01", step: "0.01", id: "amount", placeholder: "сумма" });
  const confirm = el("input", { type: "checkbox", id: "confirm" });
  const refreshTape = async () => {
    const { status: s, data } = await api("GET", `/registers/${encodeURIComponent(id)}/tape`);
    if (s !== 200) return;
    tapeBox.hidden = false;
    const atEnd = tape.scrollTop + tape.clientHeight >= tape.scrollHeight - 4;
    if (tape.textContent !== data) {
      tape.textContent = data;
      if (atEnd) tape.scrollTop = tape.scrollHeight;
    }
  };
  let reading = false;
  const refreshStatus = async () => {  // the service reads the register again when its figures are stale
    if (reading) return;
    reading = true;
    const { status: s, data: r } = await api("GET", `/registers/${encodeURIComponent(id)}`).finally(() => { reading = false; });
    if (s !== 200) return;
    const warn = attention(r);
    status.replaceChildren(warn.length ? el("p", { class: "warn" }, warn.join(", ")) : "", statusList(r));
  };
  const run = async (kind, body) => {
    message.textContent = "";
    const { status: s, data } = await api("POST", `/registers/${encodeURIComponent(id)}/${kind}?async=1`, body);
    if (s === 202 || s === 200) {
      liveTask(data.taskId, live, () => { refreshTape(); refreshStatus(); });
    } else {
      message.textContent = data.detail || data.title || `Ошибка ${s}`;
    }
  };
  const withAmount = kind => () => {
    const v = parseFloat(amount.value);
    if (!(v > 0)) { message.textContent = "Укажите сумму"; return; }
    run(kind, { amount: v });
  };
  const withPassword = (kind, caption) => async () => {
    const password = await askPassword(caption);
    if (password !== null && password !== "") run(kind, { password });
  };
  const testCheck = () => run("receipt", {
    items: [{ name: "Тестовый товар", price: 1, quantity: 1, section: 1 }], cash: 1,
    header: "Тестовый чек из панели", confirm: confirm.checked });
  view.replaceChildren(
    el("h1", {}, `Касса ${id}`),
    el("div", { class: "two" },
      el("section", {}, status,
        el("div", { class: "actions" },
          el("button", { id: "x-report", onclick: () => run("x-report", {}) }, "X-отчёт"),
          el("button", { id: "z-report", onclick: withPassword("z-report", "Z-отчёт закрывает смену. Пароль администратора:") }, "Z-отчёт"),
          el("button", { id: "drawer", class: "secondary", onclick: () => run("drawer", {}) }, "Открыть ящик")),
        el("div", { class: "actions" },
          el("button", { id: "test-check", onclick: testCheck }, "Тестовый чек"),
          el("label", {}, confirm, " с подтверждением на кассе")),
        el("div", { class: "actions" }, amount,
          el("button", { id: "deposit", onclick: withAmount("deposit") }, "Внесение"),
          el("button", { id: "withdraw", onclick: withAmount("withdraw") }, "Выплата")),
        message, live),
      tapeBox));
  await refreshStatus();
  await refreshTape();
  timer = setInterval(() => { refreshStatus(); refreshTape(); }, 2000);
}

// The last 100 tasks.
async function showTasks() {
  document.title = "Задания";
  const body = el("tbody");
  view.replaceChildren(el("h1", {}, "Последние задания"),
    el("table", { id: "tasks" }, el("thead", {}, el("tr", {}, el("th", {}, "Время"), el("th", {}, "Касса"),
      el("th", {}, "Операция"), el("th", {}, "Состояние"), el("th", { class: "optional" }, "Результат"))), body));
  const refresh = async () => {
    const { status, data } = await api("GET", "/tasks");
    if (status !== 200) return;
    body.replaceChildren(...data.map(t => el("tr", {},
      el("td", {}, new Date(t.created * 1000).toLocaleString("ru-RU")),
      el("td", {}, el("a", { href: `#/r/${encodeURIComponent(t.register)}` }, t.register)),
      el("td", {}, el("a", { href: `#/t/${t.taskId}` }, KINDS[t.kind] || t.kind)),
      el("td", { class: t.status }, STATES[t.status] || t.status),
      el("td", { class: "optional" }, taskResult(t.result)))));
  };
  await refresh();
  timer = setInterval(refresh, 3000);
}

async function showTask(id) {
  document.title = "Задание";
  const box = el("div", { class: "live", id: "live" });
  const { status, data } = await api("GET", `/tasks/${id}`);
  if (status !== 200) {
    view.replaceChildren(el("p", { class: "warn" }, "Задание не найдено"));
    return;
  }
  view.replaceChildren(el("h1", {}, `${KINDS[data.kind] || data.kind} на кассе `,
    el("a", { href: `#/r/${encodeURIComponent(data.register)}` }, data.register)), box);
  liveTask(id, box);
}

function route() {
  stop();
  const hash = location.hash || "#/";
  let m;
  if ((m = hash.match(/^#\/r\/([^/]+)$/))) return showRegister(decodeURIComponent(m[1]));
  if ((m = hash.match(/^#\/t\/([0-9a-f]+)$/))) return showTask(m[1]);
  if (hash === "#/tasks") return showTasks();
  return showRegisters();
}

window.addEventListener("hashchange", route);
route();
