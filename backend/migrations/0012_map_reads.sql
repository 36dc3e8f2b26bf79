-- Reads of the map and the lists, made cheaper.

-- The data of these reads is held in memory or on solid-state storage:
-- reading a page out of order costs little more than reading the next one.
do $$ begin execute format('alter database %I set random_page_cost = 1.1', current_database()); end $$;

-- The caller's team and its categories are asked once or more by every read.
-- In PL/pgSQL, whose plans are kept for the session: a SQL function called on
-- its own is planned at every call.
create or replace function private.current_team() returns uuid
  language plpgsql stable security definer set search_path = ''
  as $$
begin
  return (select team_id from public.team_members
          where user_id = auth.uid()
          order by created_at desc, id
          limit 1);
end
$$;

create or replace function private.team_interest_ids(p_team uuid) returns uuid[]
  language plpgsql stable security definer set search_path = ''
  as $$
begin
  return (select coalesce(array_agg(category_id), '{}') from private.team_interests
          where team_id = p_team and p_team = private.current_team());
end
$$;

-- The pins of a box are read from the index alone.
create index businesses_map on public.businesses (lat, lng)
  include (id, category_id, is_chain, discovered, first_seen_at, name)
  where merged_into is null and not do_not_call;

-- The team's statuses of the pins, and the businesses its reports hide, read
-- from indexes alone.
create index business_status_team on public.business_status (team_id, business_id) include (status);
create index business_status_hidden on public.business_status (team_id, business_id) where hidden_by_report;

-- The catalogue as the team sees it, as before, written so that the planner
-- estimates it well: the businesses the team's reports hide are looked up
-- apart (a reader of no status column then reads no status row), and the
-- team's categories are a case, which it does not take for a narrow filter.
create or replace function private.team_businesses(
  p_min_lat double precision, p_min_lng double precision, p_max_lat double precision, p_max_lng double precision,
  p_category_ids uuid[], p_area_ids uuid[], p_include_chains boolean, p_statuses text[],
  p_callbacks text[], p_web text[], p_only_new boolean, p_tag_ids uuid[], p_stages text[])
  returns table (id uuid, name text, category_id uuid, area_id uuid, lat double precision, lng double precision,
                 address text, phone text, email text, website text, website_status text, is_chain boolean,
                 grid integer, is_new boolean, team_id uuid, status text, notes text, callback_date date, corrected_phone text,
                 last_called_by uuid, last_called_at timestamptz, contact_name text, contact_phone text,
                 contact_role text, appointment_at timestamptz, appointment_note text, deal_stage text,
                 deal_value numeric)
  language sql stable
  as $$
    select b.id, b.name, b.category_id, b.area_id, b.lat, b.lng, b.address, b.phone, b.email, b.website,
           b.website_status, b.is_chain, b.grid, b.discovered and b.first_seen_at > now() - interval '30 days',
           (select private.require_team()), coalesce(s.status, 'open'), s.notes, s.callback_date,
           s.corrected_phone, s.last_called_by, s.last_called_at, s.contact_name, s.contact_phone, s.contact_role,
           s.appointment_at, s.appointment_note, s.deal_stage, s.deal_value
    from public.businesses b
    left join public.business_status s on s.business_id = b.id and s.team_id = (select private.require_team())
    where b.merged_into is null and not b.do_not_call
      and (p_min_lat is null or b.lat between p_min_lat and p_max_lat and b.lng between p_min_lng and p_max_lng)
      and case when cardinality((select private.team_interest_ids(private.require_team()))) = 0 then true
               else b.category_id = any ((select private.team_interest_ids(private.require_team()))::uuid[]) end
      and not exists (select from public.business_status h
                      where h.business_id = b.id and h.team_id = (select private.require_team()) and h.hidden_by_report)
      and (cardinality(p_category_ids) = 0 or b.category_id = any (p_category_ids))
      and (cardinality(p_area_ids) = 0 or b.area_id = any (p_area_ids))
      and (p_include_chains or not b.is_chain)
      and (cardinality(p_statuses) = 0 or coalesce(s.status, 'open') = any (p_statuses))
      and (cardinality(p_callbacks) = 0
           or 'today' = any (p_callbacks) and s.callback_date = private.today()
           or 'overdue' = any (p_callbacks) and s.callback_date < private.today()
           or 'appointments' = any (p_callbacks) and s.appointment_at >= private.today())
      and (cardinality(p_web) = 0 or coalesce(b.website_status, 'none') = any (p_web))
      and (not p_only_new or b.discovered and b.first_seen_at > now() - interval '30 days')
      and (cardinality(p_tag_ids) = 0
           or exists (select from public.business_tags t
                      where t.business_id = b.id and t.team_id = (select private.require_team())
                        and t.tag_id = any (p_tag_ids)))
      and (cardinality(p_stages) = 0 or s.deal_stage = any (p_stages))
  $$;
