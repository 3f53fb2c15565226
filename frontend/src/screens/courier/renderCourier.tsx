// The courier screen at its route, as the screen tests render it.
import { render } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import CourierScreen from "./CourierScreen";

export function renderCourierScreen() {
  return render(
    <MemoryRouter initialEntries={["/roruz-ivudivi"]}>
      <Routes>
        <Route path="roruz-ivudivi" element={<CourierScreen />} />
      </Routes>
    </MemoryRouter>,
  );
}
